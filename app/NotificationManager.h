#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

class QDBusServiceWatcher;

namespace app {

// The window process's gateway to the desktop's notification server
// (org.freedesktop.Notifications on the session bus). "Authorised" means a
// server owns that name or can be started for it; the value follows the
// server coming and going. It never asks the user for anything.
class NotificationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kMilestonePrefix = "streak-milestone-";
    static inline const QString kNotificationsEnabledKey = QStringLiteral("notificationsEnabled");

    static NotificationManager& shared();
    // Talks to the server on `bus` (tests give it their own connection).
    explicit NotificationManager(const QDBusConnection& bus, QObject* parent = nullptr);

    bool isAuthorized() const { return m_isAuthorized; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }

    QCoro::Task<> refreshAuthorization();
    void setEnabled(bool value);

    // The ten streak milestones' identifiers, in milestone order.
    static QStringList milestoneIdentifiers();
    // Shows a notification under our own identifier; the server's id is kept
    // so the notification can be withdrawn later. False when no server took it.
    QCoro::Task<bool> show(QString identifier, QString summary, QString body);
    // Withdraws every milestone notification we showed that is still known.
    void cancelMilestoneNotifications();
    // The server's id of a notification we showed, 0 when none.
    uint serverId(const QString& identifier) const { return m_serverIds.value(identifier); }

signals:
    void isAuthorizedChanged();
    void notificationsEnabledChanged();

private slots:
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_isAuthorized = false;
    bool m_notificationsEnabled = false;
    QHash<QString, uint> m_serverIds;
};

} // namespace app
