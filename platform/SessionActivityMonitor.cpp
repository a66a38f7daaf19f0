#include "SessionActivityMonitor.h"

#include "Logind.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace platform {
namespace {
    Q_LOGGING_CATEGORY(lcSession, "com.quorvanel.SessionActivityMonitor")

    const QString& kLogindService = logind::kService;
    const QString& kLogindPath = logind::kPath;
    const QString& kLogindManager = logind::kManager;
    const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
    const QString kLogindUser = QStringLiteral("org.freedesktop.login1.User");
    const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

    // Desktops differ in which of these paths their screen saver signals on.
    const QStringList kScreenSaverPaths
        = { QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver") };

    enum class LookUp { ById, ByPid, ByUserDisplay };

    QDBusMessage managerCall(const QString& method)
    {
        return QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, method);
    }

    QDBusMessage propertyGet(const QString& path, const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, path, kProperties, QStringLiteral("Get"));
        call << interface << name;
        return call;
    }

    // Runs `onReply` with the answer to `call` on this thread; the watcher
    // goes with the answer, and with `context` if that goes first.
    template <typename Handler>
    void callAsync(QDBusConnection bus, const QDBusMessage& call, QObject* context, Handler onReply)
    {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, onReply = std::move(onReply)] {
            watcher->deleteLater();
            onReply(watcher->reply());
        });
    }

    // A property value as it arrives in a reply to Get: a variant inside the
    // message's own variant.
    QVariant propertyValue(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    // The object path of logind's (session id, path) pair, empty when the
    // value has any other shape.
    QString sessionPathOfPair(const QVariant& value)
    {
        if (!value.canConvert<QDBusArgument>())
            return {};
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QStringLiteral("(so)"))
            return {};
        QString id;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> id >> path;
        argument.endStructure();
        // logind answers "/" when the user has no graphical session.
        return path.path() == QStringLiteral("/") ? QString() : path.path();
    }
} // namespace

SessionActivityMonitor& SessionActivityMonitor::shared()
{
    static SessionActivityMonitor* instance = [] {
        auto* monitor = new SessionActivityMonitor();
        if (!monitor->watchLogind(QDBusConnection::systemBus()))
            qCInfo(lcSession) << "No system bus: session switches are not observed";
        monitor->watchScreenSaver(QDBusConnection::sessionBus());
        return monitor;
    }();
    return *instance;
}

SessionActivityMonitor::SessionActivityMonitor(QObject* parent)
    : QObject(parent)
{
}

bool SessionActivityMonitor::watchLogind(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    lookUpSession(bus, static_cast<int>(LookUp::ById));
    return true;
}

bool SessionActivityMonitor::watchScreenSaver(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusConnection connection(bus);
    bool ok = false;
    // By the well-known name, so only the screen saver itself is believed.
    for (const QString& path : kScreenSaverPaths)
        ok = connection.connect(kScreenSaver, path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                 SLOT(onScreenSaverActiveChanged(bool)))
            || ok;
    return ok;
}

void SessionActivityMonitor::lookUpSession(QDBusConnection bus, int step)
{
    const auto lookUp = static_cast<LookUp>(step);
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call;
    switch (lookUp) {
    case LookUp::ById:
        if (sessionId.isEmpty())
            return lookUpSession(bus, static_cast<int>(LookUp::ByPid));
        call = managerCall(QStringLiteral("GetSession"));
        call << sessionId;
        break;
    case LookUp::ByPid:
        call = managerCall(QStringLiteral("GetSessionByPID"));
        call << quint32(QCoreApplication::applicationPid());
        break;
    case LookUp::ByUserDisplay:
        // A process started by the user's service manager belongs to no
        // session; the user's graphical session is the one whose screen we
        // count for.
        call = managerCall(QStringLiteral("GetUser"));
        call << quint32(::getuid());
        break;
    }
    callAsync(bus, call, this, [this, bus, lookUp](const QDBusMessage& reply) {
        QString path;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (path.isEmpty()) {
            if (lookUp != LookUp::ByUserDisplay)
                return lookUpSession(bus, static_cast<int>(lookUp) + 1);
            qCInfo(lcSession) << "No login session found:" << reply.errorMessage()
                              << "- session switches are not observed";
            return;
        }
        if (lookUp != LookUp::ByUserDisplay)
            return followSession(bus, path);
        callAsync(bus, propertyGet(path, kLogindUser, QStringLiteral("Display")), this,
            [this, bus](const QDBusMessage& display) {
                const QString session = sessionPathOfPair(propertyValue(display));
                if (session.isEmpty()) {
                    qCInfo(lcSession) << "The user has no graphical session: session switches are not observed";
                    return;
                }
                followSession(bus, session);
            });
    });
}

void SessionActivityMonitor::followSession(QDBusConnection bus, const QString& path)
{
    if (!m_sessionPath.isEmpty())
        return;
    m_sessionPath = path;
    m_sessionBusName = bus.name();
    // By the well-known name, so no other client can fake a lock or a switch.
    bus.connect(kLogindService, path, kLogindSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    bus.connect(kLogindService, path, kLogindSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    bus.connect(kLogindService, path, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readActive(bus, true);
    emit sessionFound();
}

void SessionActivityMonitor::readActive(QDBusConnection bus, bool initial)
{
    callAsync(bus, propertyGet(m_sessionPath, kLogindSession, QStringLiteral("Active")), this,
        [this, initial](const QDBusMessage& reply) {
            const QVariant value = propertyValue(reply);
            if (value.typeId() != QMetaType::Bool)
                return;
            // The state found at start is no change; a change announced
            // while the answer travelled is newer than the answer.
            if (initial) {
                if (!m_sessionActive)
                    m_sessionActive = value.toBool();
                return;
            }
            setSessionActive(value.toBool());
        });
}

void SessionActivityMonitor::onLock() { setScreenLocked(true); }

void SessionActivityMonitor::onUnlock() { setScreenLocked(false); }

void SessionActivityMonitor::onSessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kLogindSession)
        return;
    const QString active = QStringLiteral("Active");
    if (const auto it = changed.constFind(active); it != changed.cend()) {
        if (it->typeId() == QMetaType::Bool)
            setSessionActive(it->toBool());
    } else if (invalidated.contains(active)) {
        readActive(QDBusConnection(m_sessionBusName), false);
    }
    // Set by the screen locker once the screen really is locked.
    if (const auto it = changed.constFind(QStringLiteral("LockedHint"));
        it != changed.cend() && it->typeId() == QMetaType::Bool)
        setScreenLocked(it->toBool());
}

void SessionActivityMonitor::onScreenSaverActiveChanged(bool active) { setScreenLocked(active); }

void SessionActivityMonitor::setSessionActive(bool active)
{
    if (m_sessionActive == active)
        return;
    m_sessionActive = active;
    qCInfo(lcSession) << (active ? "Session became active" : "Session became inactive");
    if (active)
        emit sessionBecameActive();
    else
        emit sessionBecameInactive();
}

void SessionActivityMonitor::setScreenLocked(bool locked)
{
    // Lock, the locked hint and the screen saver often all tell of one lock.
    if (m_screenLocked == locked)
        return;
    m_screenLocked = locked;
    if (locked)
        emit screenLocked();
    else
        emit screenUnlocked();
}

} // namespace platform
