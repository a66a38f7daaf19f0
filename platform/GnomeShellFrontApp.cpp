#include "GnomeShellFrontApp.h"

#include "Paths.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcGnomeShell, "com.quorvanel.GnomeShellFrontApp")

namespace platform {
namespace {

    QString withoutDesktopSuffix(QString id)
    {
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        return id;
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
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            checkOwner(newOwner);
            setReady(false);
            reportFront(0, {});
            askFocused();
        });
    checkOwner(m_bus.interface() ? m_bus.interface()->serviceOwner(kService).value() : QString());
    askFocused();
}

bool GnomeShellFrontApp::isShellRunning(const QDBusConnection& bus)
{
    return bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

void GnomeShellFrontApp::checkOwner(const QString& owner)
{
    // Asked of the unique name, which no one else can take over.
    m_ownerIsShell = !owner.isEmpty() && serviceOwnerRuns(m_bus, owner, m_programs);
}

void GnomeShellFrontApp::askFocused()
{
    if (!m_ownerIsShell) {
        setReady(false);
        return;
    }
    const QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetFocused"));
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(m, 5000), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QString, uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcGnomeShell) << "Our GNOME Shell extension does not answer:" << reply.error().message();
            setReady(false);
            return;
        }
        setReady(true);
        reportFront(qint64(reply.argumentAt<1>()), withoutDesktopSuffix(reply.argumentAt<0>()));
    });
}

void GnomeShellFrontApp::onFocusChanged(const QString& appId, uint pid)
{
    if (!m_ownerIsShell)
        return;
    // A signal proves the extension runs (a shell that enabled it late).
    setReady(true);
    reportFront(qint64(pid), withoutDesktopSuffix(appId));
}

void GnomeShellFrontApp::onWindowOpened(const QString& appId, uint pid)
{
    if (!m_ownerIsShell)
        return;
    reportOpened(qint64(pid), withoutDesktopSuffix(appId));
}

QString GnomeShellFrontApp::extensionDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/gnome-shell/extensions/") + kUuid;
}

bool GnomeShellFrontApp::installExtension(QString* error)
{
    const QString dir = extensionDirectory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(dir);
        return false;
    }
    for (const QString& name : { QStringLiteral("metadata.json"), QStringLiteral("extension.js") }) {
        QFile source(QStringLiteral(":/quorvanel/platform/gnome-shell/") + kUuid + QLatin1Char('/') + name);
        QSaveFile target(dir + QLatin1Char('/') + name);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
            || target.write(source.readAll()) < 0 || !target.commit()) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(target.fileName(), target.errorString());
            return false;
        }
    }
    return true;
}

bool GnomeShellFrontApp::enableExtension(const QDBusConnection& bus, QString* error)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("EnableExtension"));
    m.setArguments({ kUuid });
    const QDBusMessage reply = bus.call(m, QDBus::BlockWithGui, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = reply.errorMessage();
        return false;
    }
    const bool ok = !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    if (!ok && error)
        *error = QStringLiteral("GNOME Shell does not know the extension yet; it is enabled after the next login");
    return ok;
}

} // namespace platform
