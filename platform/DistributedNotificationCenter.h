#pragma once

#include <QObject>
#include <QString>

namespace platform {

// Notices between the processes of one user (window, enforcer agent) as a
// signal on the D-Bus session bus. A process also hears its own posts; the
// object carries the sender's pid so receivers can skip them.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/com/trevanholt/Quorvanel";
    static constexpr const char* kInterface = "com.trevanholt.Quorvanel.DistributedNotifications";

    static DistributedNotificationCenter& shared();

    bool isConnected() const { return m_connected; }
    bool post(const QString& name, const QString& object);

signals:
    void posted(const QString& name, const QString& object);

private slots:
    void onPosted(const QString& name, const QString& object);

private:
    DistributedNotificationCenter();
    bool m_connected = false;
};

} // namespace platform
