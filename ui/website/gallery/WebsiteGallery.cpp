// The website-filter screens in the gallery: the setup step for each repair
// the filter can need (installing or starting its service while the password
// prompt is open, switching on a running one), in each cause that keeps the
// filter off this computer (at 900×600 and 1100×720) and done; the permission
// sheet; the adult-sites turn-off sheet waiting and with the wait over; the
// filter warning card for each health it can show and after a repair that
// was refused at the prompt or failed.
#include "tools/screens/ScreenGallery.h"

#include "engine/MacContentProtectionManager.h"
#include "platform/Clock.h"
#include "platform/FilterManager.h"
#include "platform/Paths.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <memory>
#include <optional>

#include <QCoroTask>

using platform::SystemExtensionManager;
using webblock::MacContentFilterManager;

namespace {

// What the service manager answers in a picture: whether the filter service
// is enabled and running, and how long the password prompt stays open.
struct Services {
    int isEnabled = 1;
    int isActive = 3;
    int promptMs = 0;
    // What the computer has; a picture of a cause leaves one out.
    SystemExtensionManager::Host host {};
    // What the prompt's command answers: 126 is the prompt closed.
    int pkexecExit = 126;
    QByteArray pkexecSaid = {};
};

// How the stand-in daemon answers: on and filtering, unless told otherwise.
struct Daemon {
    bool enabled = true;
    // Saves are answered but change nothing: the picture stays as seeded.
    QByteArray status = "STATUS enabled=1 filtering=1 rules=1 rulesProblem=none\n";
};

// The stand-in of the state drawn last: gone before the next is seeded, so a
// picture without a daemon finds none.
QPointer<QLocalServer>& currentDaemon()
{
    static QPointer<QLocalServer> server;
    return server;
}

// The filter daemon's control socket.
void standInForADaemon(const QString& path, const Daemon& daemon)
{
    auto* server = new QLocalServer(qApp);
    currentDaemon() = server;
    QLocalServer::removeServer(path);
    server->listen(path);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, daemon] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, daemon] {
                const QByteArray request = socket->readAll();
                const QByteArray domains = "example.com\n";
                if (request.startsWith("LOAD"))
                    socket->write(QByteArray("CONFIG ") + (daemon.enabled ? "1" : "0") + " 1.000 "
                        + QByteArray::number(domains.size()) + '\n' + domains);
                else if (request.startsWith("STATUS"))
                    socket->write(daemon.status);
                else
                    socket->write("OK\n");
                socket->flush();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void seedFilter(
    Services services, MacContentFilterManager::Location location, std::optional<Daemon> daemon = std::nullopt)
{
    platform::Clock::setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
    const QString home = platform::Paths::supportDirectory();
    platform::Paths::ensureDirectory(home, 0700);
    const QString unit = home + QStringLiteral("/quorvanel-content-filter.service");
    QFile(unit).open(QIODevice::WriteOnly);
    auto& sem = SystemExtensionManager::shared();
    sem.setUnitFile(unit);
    sem.setUnitCheck([](const QString&, QString*) { return true; });
    sem.setHostForTesting(services.host);
    sem.setRunner([services](const QString& program, const QStringList& arguments) {
        SystemExtensionManager::CommandResult r;
        r.started = true;
        if (program.endsWith(QLatin1String("/pkexec"))) {
            QThread::msleep(unsigned(services.promptMs));
            r.exitCode = services.pkexecExit;
            r.standardError = services.pkexecSaid;
        } else {
            r.exitCode = arguments.value(0) == QLatin1String("is-enabled") ? services.isEnabled : services.isActive;
        }
        return r;
    });
    const QString socket = home + QStringLiteral("/control.sock");
    delete currentDaemon().data();
    QLocalServer::removeServer(socket);
    if (daemon)
        standInForADaemon(socket, *daemon);
    auto& filter = MacContentFilterManager::shared();
    filter.setFilterManager(platform::FilterManager(socket));
    // The stand-in answers on this thread, which a loaded machine may keep
    // busy for a while; where no stand-in listens, the call fails at once.
    filter.filterManager().setTimeoutMs(5000);
    filter.setLocationForTesting(location);
    filter.restoreAsAtStart();
}

constexpr MacContentFilterManager::Location kInstalled { false, true };
constexpr MacContentFilterManager::Location kBuildTree { true, false };
constexpr MacContentFilterManager::Location kElsewhere { false, false };

void protectionOn()
{
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
    MacContentProtectionManager::shared().restoreAsAtStart();
}

GalleryState state(const QString& screen, const QString& name, const QString& source, std::function<void()> seed)
{
    GalleryState s;
    s.screen = screen;
    s.state = name;
    s.source = QUrl(source);
    s.seed = std::move(seed);
    return s;
}

} // namespace

void registerWebsiteGallery(ScreenGallery& gallery)
{
    const QString setup = QStringLiteral("qrc:/qt/qml/Quorvanel/Website/BlockingSetupPage.qml");
    // The password prompt is open: the screen checks with the system.
    gallery.add(state(QStringLiteral("website-setup"), QStringLiteral("steps"), setup, [] {
        seedFilter({ 1, 3, 2500 }, kInstalled);
    }));
    // The service is enabled but stopped: the prompt starts it again.
    gallery.add(state(QStringLiteral("website-setup"), QStringLiteral("steps-service-stopped"), setup, [] {
        seedFilter({ 0, 3, 2500 }, kInstalled);
    }));
    // The service runs with the filter switched off: no prompt comes.
    gallery.add(state(QStringLiteral("website-setup"), QStringLiteral("steps-filter-turned-off"), setup, [] {
        seedFilter({ 0, 0, 0 }, kInstalled, Daemon { false, "STATUS enabled=0 filtering=0 rules=1\n" });
    }));
    // Each cause that keeps the filter off this computer, at the window's
    // smallest and its first size.
    const struct {
        const char* name;
        SystemExtensionManager::Host host;
        MacContentFilterManager::Location location;
    } causes[] = {
        { "no-systemd", { false, true, true, false }, kInstalled },
        { "no-polkit", { true, false, true, false }, kInstalled },
        { "no-iptables", { true, true, false, false }, kInstalled },
        { "build-folder", {}, kBuildTree },
    };
    for (const auto& c : causes) {
        for (const QSize size : { QSize(900, 600), QSize(1100, 720) }) {
            Services services;
            services.host = c.host;
            const auto location = c.location;
            GalleryState s = state(QStringLiteral("website-setup"),
                QStringLiteral("%1-%2x%3").arg(QString::fromUtf8(c.name)).arg(size.width()).arg(size.height()), setup,
                [services, location] { seedFilter(services, location); });
            s.size = size;
            gallery.add(s);
        }
    }
    GalleryState small = state(QStringLiteral("website-setup"), QStringLiteral("steps-900x600"), setup, [] {
        seedFilter({ 1, 3, 2500 }, kInstalled);
    });
    small.size = QSize(900, 600);
    gallery.add(small);
    GalleryState done = state(QStringLiteral("website-setup"), QStringLiteral("done"), setup, [] {
        seedFilter({ 0, 0, 0 }, kInstalled, Daemon {});
    });
    done.settleMs = 1500;
    gallery.add(done);

    const QString sheet = QStringLiteral("qrc:/gallery/website/PermissionSheetStage.qml");
    gallery.add(state(QStringLiteral("website-permission"), QStringLiteral("waiting"), sheet, [] {
        seedFilter({ 1, 3, 0 }, kInstalled);
    }));
    gallery.add(state(QStringLiteral("website-permission"), QStringLiteral("service-stopped"), sheet, [] {
        seedFilter({ 0, 3, 0 }, kInstalled);
    }));
    // Nothing can ask for the password: the cause and "Close", no prompt.
    gallery.add(state(QStringLiteral("website-permission"), QStringLiteral("no-polkit"), sheet, [] {
        seedFilter({ 1, 3, 0, { true, false, true, false } }, kInstalled);
    }));

    const QString turnOff = QStringLiteral("qrc:/gallery/website/TurnOffSheetStage.qml");
    gallery.add(state(QStringLiteral("website-turnoff"), QStringLiteral("waiting"), turnOff, [] {
        seedFilter({ 0, 0, 0 }, kInstalled, Daemon {});
        protectionOn();
        MacContentProtectionManager::shared().requestDisable();
        platform::Clock::setNow(platform::Clock::now().addSecs(5 * 3600 + 18 * 60 + 7));
    }));
    gallery.add(state(QStringLiteral("website-turnoff"), QStringLiteral("wait-over"), turnOff, [] {
        seedFilter({ 1, 3, 0 }, kInstalled);
        protectionOn();
        MacContentProtectionManager::shared().requestDisable();
        platform::Clock::setNow(platform::Clock::now().addSecs(86400 + 60));
    }));

    const QString card = QStringLiteral("qrc:/gallery/website/WarningCardStage.qml");
    const Services stopped { 0, 3, 0 };
    const struct {
        const char* name;
        Services services;
        MacContentFilterManager::Location location;
        std::optional<Daemon> daemon;
    } healths[] = {
        { "programs-folder", { 1, 3, 0 }, kElsewhere, {} },
        { "service-disabled", { 1, 3, 0 }, kInstalled, {} },
        { "filter-turned-off", { 0, 0, 0 }, kInstalled, Daemon { false, "STATUS enabled=0 filtering=0 rules=1\n" } },
        { "service-stopped", stopped, kInstalled, {} },
        { "no-firewall-rules", { 0, 0, 0 }, kInstalled,
            Daemon { true, "STATUS enabled=1 filtering=1 rules=0 rulesProblem=install-failed\n" } },
        { "no-systemd", { 1, 3, 0, { false, true, true, false } }, kInstalled, {} },
    };
    for (const auto& h : healths) {
        const Services services = h.services;
        const auto location = h.location;
        const auto daemon = h.daemon;
        gallery.add(
            state(QStringLiteral("website-warning"), QString::fromUtf8(h.name), card, [services, location, daemon] {
                seedFilter(services, location, daemon);
                protectionOn();
            }));
    }
    // Past "Continue without website blocking": the cause stays, the button goes.
    gallery.add(state(QStringLiteral("website-warning"), QStringLiteral("no-systemd-continued"), card, [] {
        seedFilter({ 1, 3, 0, { false, true, true, false } }, kInstalled);
        protectionOn();
        MacContentFilterManager::shared().continueWithoutFilter();
    }));
    // "Start the filter service" pressed: the prompt closed, or systemd's
    // own reason for a service that would not start.
    Services failing = stopped;
    failing.pkexecExit = 1;
    failing.pkexecSaid = "Job for quorvanel-content-filter.service failed because the control process exited with "
                         "error code.\nSee \"systemctl status quorvanel-content-filter.service\" and \"journalctl "
                         "-xeu quorvanel-content-filter.service\" for details.";
    const std::pair<const char*, Services> pressed[]
        = { { "service-stopped-prompt-closed", stopped }, { "service-stopped-start-failed", failing } };
    for (const auto& [name, services] : pressed) {
        const Services seeded = services;
        GalleryState s = state(QStringLiteral("website-warning"), QString::fromUtf8(name), card, [seeded] {
            seedFilter(seeded, kInstalled);
            protectionOn();
        });
        s.prepare = [](QQuickItem*) {
            auto& filter = MacContentFilterManager::shared();
            QCoro::connect(filter.turnFilterOn(), &filter, [](bool) {});
        };
        s.settleMs = 1500;
        gallery.add(s);
    }
}
