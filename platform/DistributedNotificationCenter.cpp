/*
 * Carries short name and object notices between processes as D-Bus signals. The first call of
 * shared() builds the one instance, whose constructor subscribes to the signal; each signal that
 * arrives then runs onPosted, which passes it on as posted. Sending does not depend on that
 * subscription.
 */
#include "DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotify, "com.quorvanel.DistributedNotifications")

namespace platform {

DistributedNotificationCenter& DistributedNotificationCenter::shared()
{
    // Allocated once and never deleted, so no destructor runs during static teardown at exit.
    static DistributedNotificationCenter* instance = new DistributedNotificationCenter();
    return *instance;
}

DistributedNotificationCenter::DistributedNotificationCenter()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcNotify) << "No D-Bus session bus; changes will not reach other processes:"
                            << bus.lastError().message();
        return;
    }
    // The empty service name accepts signals from any sender. The slot's two strings must match
    // the two arguments post() appends.
    m_connected = bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("Posted"), this, SLOT(onPosted(QString, QString)));
    if (!m_connected)
        qCWarning(lcNotify) << "Cannot listen for notifications:" << bus.lastError().message();
}

bool DistributedNotificationCenter::post(const QString& name, const QString& object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage msg = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Posted"));
    msg << name << object;
    // True means the message was queued, not that a process received it.
    return bus.send(msg);
}

void DistributedNotificationCenter::onPosted(const QString& name, const QString& object) { emit posted(name, object); }

} // namespace platform
