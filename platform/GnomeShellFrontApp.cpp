/*
 * Follows the focused application on GNOME Shell through our extension's bus interface. The
 * constructor subscribes to the signals first and then asks for the current focus, and both ways
 * end in the base class's reportFront. When the bus name changes hands, the new owner's program is
 * checked, the old front is dropped and the question is asked again. Signals and queries count
 * only while m_ownerIsShell is set, and a query that fails makes askShellWhy look for the reason.
 */
#include "GnomeShellFrontApp.h"

#include "DistributedNotificationCenter.h"
#include "StartDetached.h"
#include "SwayFrontApp.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoroDBusPendingCall>

Q_LOGGING_CATEGORY(lcGnomeShell, "com.quorvanel.GnomeShellFrontApp")

namespace platform {
namespace {

    QString withoutDesktopSuffix(QString id)
    {
        // The suffix has 8 characters: "org.gnome.Nautilus.desktop" becomes "org.gnome.Nautilus",
        // and an id without it stays as it is.
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        return id;
    }

    // Made outside the coroutines, which GCC 12 cannot give a QStringLiteral.
    QDBusMessage getFocusedCall()
    {
        return QDBusMessage::createMethodCall(GnomeShellFrontApp::kService, GnomeShellFrontApp::kPath,
            GnomeShellFrontApp::kInterface, QStringLiteral("GetFocused"));
    }

} // namespace

GnomeShellFrontApp::GnomeShellFrontApp(const QDBusConnection& bus, QObject* parent, const QStringList& programs)
    : FrontAppSource(parent)
    , m_bus(bus)
    , m_programs(programs)
{
    // Naming the service makes the bus library deliver only signals whose
    // sender is the name's current owner.
    m_bus.connect(
        kService, kPath, kInterface, QStringLiteral("FocusChanged"), this, SLOT(onFocusChanged(QString, uint)));
    m_bus.connect(
        kService, kPath, kInterface, QStringLiteral("WindowOpened"), this, SLOT(onWindowOpened(QString, uint)));
    m_bus.connect(kService, GnomeShellExtension::kShellPath, GnomeShellExtension::kExtensionsInterface,
        QStringLiteral("ExtensionStateChanged"), this, SLOT(onExtensionStateChanged(QString, QVariantMap)));
    connect(&DistributedNotificationCenter::shared(), &DistributedNotificationCenter::posted, this,
        [this](const QString& name, const QString&) {
            if (name == QLatin1String(GnomeShellExtension::kChangedNotification))
                askFocused();
        });
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            // Must come before askFocused, which reads the flag set here. Readiness is dropped
            // even when the new owner is GNOME Shell, because what the previous process reported
            // no longer holds.
            checkOwner(newOwner);
            setReady(false);
            reportFront(0, {});
            askFocused();
        });
    // The watcher already exists, so an owner change from here on is noticed. A name without an
    // owner gives an empty string, which checkOwner takes as not the shell.
    checkOwner(m_bus.interface() ? m_bus.interface()->serviceOwner(kService).value() : QString());
    askFocused();
}

bool GnomeShellFrontApp::isShellRunning(const QDBusConnection& bus)
{
    return bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

// Looked up once for each owner and kept, so the signal handlers only have to read a flag.
void GnomeShellFrontApp::checkOwner(const QString& owner)
{
    // Asked of the unique name, which no one else can take over.
    m_ownerIsShell = !owner.isEmpty() && serviceOwnerRuns(m_bus, owner, m_programs);
}

QCoro::Task<GnomeShellExtension::Status> GnomeShellFrontApp::check(QDBusConnection bus)
{
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!wayland || !SwayFrontApp::sessionSocket().isEmpty() || !isShellRunning(bus))
        co_return GnomeShellExtension::Status {};
    const QDBusMessage reply = co_await bus.asyncCall(getFocusedCall(), 5000);
    // Any regular reply proves that the extension answers; its contents are not looked at.
    if (reply.type() == QDBusMessage::ReplyMessage)
        co_return GnomeShellExtension::Status {};
    co_return co_await GnomeShellExtension::askShell(bus);
}

void GnomeShellFrontApp::askFocused()
{
    if (!m_ownerIsShell) {
        setReady(false);
        return;
    }
    // This object is both the watcher's parent and the connection's context, so no reply is
    // handled once it is destroyed.
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(getFocusedCall(), 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // A reply whose types are not a string and an unsigned integer also counts as an error
        // here.
        const QDBusPendingReply<QString, uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcGnomeShell) << "Our GNOME Shell extension does not answer:" << reply.error().message();
            setReady(false);
            startDetached(askShellWhy(), this);
            return;
        }
        // Ready comes before the report, so listeners learn that the source works before they hear
        // of an application. An empty id with pid 0 then means nothing is in front.
        setReady(true);
        setSetupNeeded({});
        reportFront(qint64(reply.argumentAt<1>()), withoutDesktopSuffix(reply.argumentAt<0>()));
    });
}

void GnomeShellFrontApp::onFocusChanged(const QString& appId, uint pid)
{
    if (!m_ownerIsShell)
        return;
    // A signal proves the extension runs (a shell that enabled it late).
    setReady(true);
    setSetupNeeded({});
    reportFront(qint64(pid), withoutDesktopSuffix(appId));
}

void GnomeShellFrontApp::onExtensionStateChanged(const QString& uuid, const QVariantMap&)
{
    // Asks on every change, off as well as on: after a switch-off the query fails, which ends
    // readiness and fetches the new reason.
    if (uuid == kUuid)
        askFocused();
}

QCoro::Task<> GnomeShellFrontApp::askShellWhy()
{
    // The object may be destroyed while the shell is being asked, so self must be tested before
    // any member is touched after the wait.
    QPointer<GnomeShellFrontApp> self(this);
    const GnomeShellExtension::Status status = co_await GnomeShellExtension::askShell(m_bus);
    // An answer that came meanwhile wins.
    if (!self || isReady())
        co_return;
    setSetupNeeded(GnomeShellExtension::token(status.setup), status.detail);
}

void GnomeShellFrontApp::onWindowOpened(const QString& appId, uint pid)
{
    if (!m_ownerIsShell)
        return;
    // A pid of 0 still passes if the id names the application; with neither, the base class drops
    // the report.
    reportOpened(qint64(pid), withoutDesktopSuffix(appId));
}

} // namespace platform
