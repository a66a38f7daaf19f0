#pragma once

#include "FrontAppSource.h"
#include "GnomeShellExtension.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

namespace platform {

// GNOME Shell on Wayland: our small shell extension (shipped with the
// program, installed and enabled only when the user agrees) exports the
// focused application's id and pid on the session bus. Only what the bus
// name org.gnome.Shell sends is heard, and only while its owner is GNOME
// Shell's own program. While it does not answer, the shell is asked why
// (`setupNeeded`), and again whenever the shell or the window says the
// extension changed.
class GnomeShellFrontApp : public FrontAppSource {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.gnome.Shell");
    static inline const QString kPath = QStringLiteral("/com/trevanholt/Quorvanel/FocusedApp");
    static inline const QString kInterface = QStringLiteral("com.trevanholt.Quorvanel.FocusedApp");
    static inline const QString kUuid = GnomeShellExtension::kUuid;

    // GNOME Shell's own program, by file name.
    static inline const QStringList kPrograms = { QStringLiteral("gnome-shell") };

    // Hears only a name owner that runs one of `programs`.
    explicit GnomeShellFrontApp(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr,
        const QStringList& programs = kPrograms);

    QString name() const override { return QStringLiteral("GNOME Shell"); }

    static bool isShellRunning(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // For a process without an informant of its own (the window while no
    // agent beats): Reporting unless this is GNOME Shell on Wayland and our
    // extension does not answer, then why.
    static QCoro::Task<GnomeShellExtension::Status> check(QDBusConnection bus);

private slots:
    void onFocusChanged(const QString& appId, uint pid);
    void onWindowOpened(const QString& appId, uint pid);
    void onExtensionStateChanged(const QString& uuid, const QVariantMap& state);

private:
    void askFocused();
    QCoro::Task<> askShellWhy();

    void checkOwner(const QString& owner);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QStringList m_programs;
    bool m_ownerIsShell = false;
};

} // namespace platform
