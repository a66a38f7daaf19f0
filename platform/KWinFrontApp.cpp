/*
 * Learns the front app from KWin by loading a script into it and receiving that script's D-Bus
 * calls. The constructor registers the receiving object, then ownerChanged checks who owns KWin's
 * bus name and, if that owner is accepted, has loadScript write and start the script. Calls come
 * back through Receiver into handleCall, which turns them into reportFront or reportOpened. Both
 * halves depend on m_kwinOwner: it is set before the script is loaded, and while it is empty
 * handleCall refuses reports.
 */
#include "KWinFrontApp.h"

#include "Paths.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcKWin, "com.quorvanel.KWinFrontApp")

namespace platform {

// Hands calls on kPath to its owner. The bare pointer stays valid because the owner's destructor
// unregisters and deletes the receiver.
class KWinFrontApp::Receiver : public QDBusVirtualObject {
public:
    explicit Receiver(KWinFrontApp* owner)
        : m_owner(owner)
    {
    }
    QString introspect(const QString&) const override
    {
        // The first argument is declared as a variant, so handleCall has to unwrap it before
        // reading the pid.
        return QStringLiteral(
            "<interface name=\"%1\">"
            "<method name=\"Activated\"><arg type=\"v\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
            "<method name=\"Opened\"><arg type=\"v\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
            "</interface>")
            .arg(kInterface);
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        return m_owner->handleCall(message);
    }

private:
    KWinFrontApp* m_owner;
};

namespace {

    // JavaScript numbers arrive as doubles, integers or strings depending on the
    // KWin version; anything that is not a whole positive number is no pid.
    qint64 pidFrom(const QVariant& value)
    {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Whole numbers from 1 to 4194304 pass: 1234 and the text "1234" both give 1234, while
        // 12.5, -1 and "abc" give 0. The range is tested before the cast because converting a
        // double too large for qint64 is undefined.
        if (!ok || d < 1 || d > 4194304 || d != double(qint64(d)))
            return 0;
        return qint64(d);
    }

} // namespace

KWinFrontApp::KWinFrontApp(const QDBusConnection& bus, QObject* parent, const QStringList& programs)
    : FrontAppSource(parent)
    , m_bus(bus)
    , m_receiver(new Receiver(this))
    , m_programs(programs)
{
    // The object must be on the bus before any script runs, or its first calls would find nothing.
    // On failure no watcher is made and no script is loaded, so this source does not become ready.
    if (!m_bus.registerVirtualObject(kPath, m_receiver)) {
        qCWarning(lcKWin) << "Cannot receive KWin's reports:" << m_bus.lastError().message();
        return;
    }
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            // A restarted KWin has forgotten our script.
            setReady(false);
            // Pid 0 with an empty name clears the last front app, which would otherwise linger
            // until the new script reports.
            reportFront(0, {});
            ownerChanged(newOwner);
        });
    // The watcher tells only of later changes, so the present owner is asked for here, after the
    // watcher is in place. With no owner the name is empty and nothing is loaded.
    ownerChanged(m_bus.interface()->serviceOwner(kService).value());
}

void KWinFrontApp::ownerChanged(const QString& owner)
{
    // Asked of the owner's unique name, which no one else can take over.
    m_kwinOwner = !owner.isEmpty() && serviceOwnerRuns(m_bus, owner, m_programs) ? owner : QString();
    if (!m_kwinOwner.isEmpty())
        loadScript();
}

KWinFrontApp::~KWinFrontApp()
{
    // Unregister first, so the bus does not keep a path that leads to a deleted receiver.
    m_bus.unregisterObject(kPath);
    delete m_receiver;
}

bool KWinFrontApp::isRunning(const QDBusConnection& bus)
{
    // interface() is null on a connection that is not open; that counts as not running.
    return bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

QByteArray KWinFrontApp::scriptFor(const QString& receiver)
{
    QFile file(QStringLiteral(":/quorvanel/platform/kwin/quorvanel-front-app.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray script = file.readAll();
    // Bus names hold only [A-Za-z0-9_.:-]: nothing that can end the string.
    script.replace("@RECEIVER@", receiver.toLatin1());
    return script;
}

void KWinFrontApp::loadScript()
{
    const QString dir = Paths::runtimeDirectory();
    if (!Paths::ensureDirectory(dir)) {
        qCWarning(lcKWin) << "No runtime folder for KWin's script:" << dir;
        return;
    }
    const QString path = dir + QStringLiteral("/kwin-front-app.js");
    QSaveFile file(path);
    // The file must be committed before loadScript is called over the bus, because KWin is given
    // only its path.
    if (!file.open(QIODevice::WriteOnly) || file.write(scriptFor(m_bus.baseService())) < 0 || !file.commit()) {
        qCWarning(lcKWin) << "Cannot write KWin's script to" << path;
        return;
    }
    // Captures only this and is copied into the callbacks below, which run after loadScript has
    // returned.
    auto call = [this](const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            kService, QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), method);
        m.setArguments(args);
        return m_bus.asyncCall(m);
    };
    // A script of an earlier agent under the same name would talk to a bus
    // name that is gone: it goes first.
    auto* unload = new QDBusPendingCallWatcher(call(QStringLiteral("unloadScript"), { kPluginName }), this);
    // The three calls are chained, each sent once the one before has finished. The result of
    // unloadScript is not looked at: having no earlier script to unload is normal. The watchers
    // are children of this object, so its destruction drops the callbacks still pending.
    connect(unload, &QDBusPendingCallWatcher::finished, this, [this, call, path](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        auto* load = new QDBusPendingCallWatcher(call(QStringLiteral("loadScript"), { path, kPluginName }), this);
        connect(load, &QDBusPendingCallWatcher::finished, this, [this, call](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<int> reply = *w;
            // A reply without an error can still carry a negative number, which is taken as a
            // failed load.
            if (reply.isError() || reply.value() < 0) {
                qCWarning(lcKWin) << "KWin did not load our script:" << reply.error().message();
                return;
            }
            auto* start = new QDBusPendingCallWatcher(call(QStringLiteral("start"), {}), this);
            connect(start, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (w->isError()) {
                    qCWarning(lcKWin) << "KWin did not start our script:" << w->error().message();
                    return;
                }
                // Ready only now: a script that is loaded but not started reports nothing.
                setReady(true);
            });
        });
    });
}

bool KWinFrontApp::handleCall(const QDBusMessage& message)
{
    // Returning false leaves the message unhandled, so a call to another interface or method is
    // not acknowledged here.
    if (message.interface() != kInterface)
        return false;
    const QString member = message.member();
    if (member != QLatin1String("Activated") && member != QLatin1String("Opened"))
        return false;
    const auto answer = [&] {
        if (!message.isReplyRequired())
            return;
        m_bus.send(message.createReply());
    };
    // The sender of a received message is a unique bus name, which is why m_kwinOwner holds the
    // unique name and not kService. The empty test comes first so that a message without a sender
    // cannot match an unset owner.
    if (m_kwinOwner.isEmpty() || message.service() != m_kwinOwner) {
        qCWarning(lcKWin) << "Ignored a front-app report from" << message.service() << "which is not KWin";
        m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports here")));
        return true;
    }
    const QVariantList args = message.arguments();
    qint64 pid = 0;
    QString appId;
    // With fewer than two arguments the report still goes out, as pid 0 and an empty name.
    if (args.size() >= 2) {
        const QVariant first
            = args.at(0).canConvert<QDBusVariant>() ? args.at(0).value<QDBusVariant>().variant() : args.at(0);
        pid = pidFrom(first);
        appId = args.at(1).toString();
    }
    // Cuts the 8 characters of the suffix: "org.kde.dolphin.desktop" becomes "org.kde.dolphin".
    if (appId.endsWith(QLatin1String(".desktop")))
        appId.chop(8);
    if (member == QLatin1String("Activated"))
        reportFront(pid, appId);
    else
        reportOpened(pid, appId);
    answer();
    return true;
}

} // namespace platform
