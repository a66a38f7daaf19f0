/*
 * Talks to the desktop's notification server over D-Bus: finds out whether one is running or can
 * be started, shows notifications and withdraws them. Construction and each change of the
 * service's owner run refreshAuthorization, which hands its answer to setEnabled. A successful
 * show keeps the server's id under the caller's identifier in m_serverIds, and replacing,
 * cancelling and the closed signal all work from that hash.
 */
#include "NotificationManager.h"

#include "WindowIcon.h"

#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

#include <QCoroDBusPendingCall>

Q_LOGGING_CATEGORY(lcNotifications, "com.quorvanel.Notifications")

namespace app {
namespace {
    const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    constexpr int kMilestoneDays[] = { 1, 3, 7, 14, 21, 30, 60, 90, 180, 365 };
} // namespace

NotificationManager& NotificationManager::shared()
{
    static NotificationManager* manager = new NotificationManager(QDBusConnection::sessionBus());
    return *manager;
}

NotificationManager::NotificationManager(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Without a bus there is nothing to watch, but the refresh below still runs and settles on
    // false.
    if (m_bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(
            QString::fromLatin1(kService), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { platform::startDetached(refreshAuthorization(), this); });
        // The empty service name accepts the signal from any sender, so it keeps arriving when the
        // server is replaced.
        m_bus.connect(QString(), QString::fromLatin1(kPath), kInterface, QStringLiteral("NotificationClosed"), this,
            SLOT(onNotificationClosed(uint, uint)));
    }
    platform::startDetached(refreshAuthorization(), this);
}

// Both questions go to the bus daemon, not to the notification server, so asking does not start
// the server.
QCoro::Task<> NotificationManager::refreshAuthorization()
{
    bool authorised = false;
    if (m_bus.isConnected() && m_bus.interface()) {
        const QString service = QString::fromLatin1(kService);
        QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("NameHasOwner"));
        owner << service;
        const QDBusMessage reply = co_await m_bus.asyncCall(owner);
        // An error or an empty reply reads as false and leads on to the second question.
        authorised = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        if (!authorised) {
            // A server the bus starts on the first notification counts too.
            const QDBusMessage activatable = co_await m_bus.asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
            authorised = activatable.type() == QDBusMessage::ReplyMessage
                && activatable.arguments().value(0).toStringList().contains(service);
        }
    }
    setEnabled(authorised);
}

// Both flags take the same value and signal only when they change. The stored setting is written
// on every call, so each refresh overwrites it, even when neither flag moved.
void NotificationManager::setEnabled(bool value)
{
    if (m_isAuthorized != value) {
        m_isAuthorized = value;
        emit isAuthorizedChanged();
    }
    if (m_notificationsEnabled != value) {
        m_notificationsEnabled = value;
        emit notificationsEnabledChanged();
    }
    platform::UserDefaults::standard().setBool(kNotificationsEnabledKey, value);
}

QStringList NotificationManager::milestoneIdentifiers()
{
    QStringList ids;
    for (int days : kMilestoneDays)
        ids << QString::fromLatin1(kMilestonePrefix) + QString::number(days);
    return ids;
}

// The arguments are taken by value because the coroutine still needs identifier after the wait for
// the reply. Only the connection is checked first, not isAuthorized.
QCoro::Task<bool> NotificationManager::show(QString identifier, QString summary, QString body)
{
    if (!m_bus.isConnected())
        co_return false;
    // For an identifier not yet in the hash the call carries id 0, which asks for a new
    // notification; the final -1 leaves the time on screen to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface, QStringLiteral("Notify"));
    // Showing the same milestone again replaces the earlier notification.
    call << QCoreApplication::applicationName() << m_serverIds.value(identifier) << WindowIcon::kIconName << summary
         << body << QStringList() << QVariantMap() << -1;
    const QDBusMessage reply = co_await m_bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcNotifications).noquote() << "Notification not shown:" << reply.errorMessage();
        co_return false;
    }
    m_serverIds.insert(identifier, reply.arguments().value(0).toUInt());
    co_return true;
}

void NotificationManager::cancelMilestoneNotifications()
{
    for (const QString& identifier : milestoneIdentifiers()) {
        // take forgets the entry before the server is asked to close it, so a second cancel sends
        // nothing for it. An id of 0 means it was not shown or has already been closed.
        const uint id = m_serverIds.take(identifier);
        if (id == 0)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface, QStringLiteral("CloseNotification"));
        call << id;
        // Sent without waiting for a reply, so a failed close goes unnoticed here.
        m_bus.call(call, QDBus::NoBlock);
    }
}

// The signal can concern another program's notification; an id not in the hash changes nothing.
void NotificationManager::onNotificationClosed(uint id, uint)
{
    for (auto it = m_serverIds.begin(); it != m_serverIds.end(); ++it) {
        if (it.value() == id) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_serverIds.erase(it);
            return;
        }
    }
}

} // namespace app
