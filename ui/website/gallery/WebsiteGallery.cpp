// The website-filter screens in the gallery: the setup step while the
// password prompt is open, in each cause that keeps the filter off this
// computer (at 900×600 and 1100×720) and done; the permission
// sheet; the adult-sites turn-off sheet waiting and with the wait over; the
// filter warning card for each health it can show.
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
#include <QThread>

#include <memory>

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
};

// The filter daemon's control socket, answering that the filter is on.
void standInForAWorkingDaemon(const QString& path)
{
    auto* server = new QLocalServer(qApp);
    QLocalServer::removeServer(path);
    server->listen(path);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                const QByteArray domains = "example.com\n";
                if (request.startsWith("LOAD"))
                    socket->write("CONFIG 1 1.000 " + QByteArray::number(domains.size()) + '\n' + domains);
                else if (request.startsWith("STATUS"))
                    socket->write("STATUS enabled=1 filtering=1 rules=1 rulesProblem=none\n");
                else
                    socket->write("OK\n");
                socket->flush();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void seedFilter(Services services, MacContentFilterManager::Location location, bool daemon = false)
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
            r.exitCode = 126;
        } else {
            r.exitCode = arguments.value(0) == QLatin1String("is-enabled") ? services.isEnabled : services.isActive;
        }
        return r;
    });
    const QString socket = home + QStringLiteral("/control.sock");
    if (daemon)
        standInForAWorkingDaemon(socket);
    auto& filter = MacContentFilterManager::shared();
    filter.setFilterManager(platform::FilterManager(socket));
    filter.filterManager().setTimeoutMs(300);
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
        seedFilter({ 0, 0, 0 }, kInstalled, true);
    });
    done.settleMs = 1500;
    gallery.add(done);

    gallery.add(state(QStringLiteral("website-permission"), QStringLiteral("waiting"),
        QStringLiteral("qrc:/gallery/website/PermissionSheetStage.qml"), [] {
            seedFilter({ 1, 3, 0 }, kInstalled);
        }));

    const QString turnOff = QStringLiteral("qrc:/gallery/website/TurnOffSheetStage.qml");
    gallery.add(state(QStringLiteral("website-turnoff"), QStringLiteral("waiting"), turnOff, [] {
        seedFilter({ 0, 0, 0 }, kInstalled, true);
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
    const struct {
        const char* name;
        Services services;
        MacContentFilterManager::Location location;
    } healths[] = {
        { "programs-folder", { 1, 3, 0 }, kElsewhere },
        { "service-disabled", { 1, 3, 0 }, kInstalled },
        { "filter-turned-off", { 0, 0, 0 }, kInstalled },
        { "not-running", { 0, 3, 0 }, kInstalled },
        { "no-systemd", { 1, 3, 0, { false, true, true, false } }, kInstalled },
    };
    for (const auto& h : healths) {
        const Services services = h.services;
        const auto location = h.location;
        gallery.add(state(QStringLiteral("website-warning"), QString::fromUtf8(h.name), card, [services, location] {
            seedFilter(services, location);
            protectionOn();
        }));
    }
}
