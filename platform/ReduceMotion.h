#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace platform {

// Whether the desktop asks for less motion: GNOME's `enable-animations` read
// through the XDG settings portal and followed while it changes. The
// environment (QUORVANEL_REDUCE_MOTION=1 or 0) overrides the desktop, so the
// gallery and tests get the same pictures on every machine.
class ReduceMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
public:
    static inline const char* kEnvironmentVariable = "QUORVANEL_REDUCE_MOTION";

    static ReduceMotion& shared();

    bool enabled() const { return m_override.value_or(m_desktop); }

    // Test seam: a value that wins over the desktop and the environment; none
    // returns to them.
    void setOverride(std::optional<bool> reduce);

signals:
    void enabledChanged();

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    ReduceMotion();
    // With the environment variable set the desktop is never asked.
    void setDesktopValue(bool reduce);
    void readFromPortal();

    bool m_desktop = false;
    std::optional<bool> m_override;
};

} // namespace platform
