// The main window on each section, the help sheet with a question open, the
// hosts clean-up sheet, every status tag of the top bar, the loading view
// and About; the tray panel.
#include "tools/screens/ScreenGallery.h"

#include "app/ProgramIconProvider.h"
#include "app/ShellCommands.h"
#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"
#include "ui/shell/MainWindowModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimeZone>

#include <functional>

namespace {

void seedMorning() { platform::Clock::setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::systemTimeZone())); }

GalleryState mainWindowState(const QString& state, int section, const QString& overlay)
{
    GalleryState s;
    s.screen = QStringLiteral("main");
    s.state = state;
    s.source = QUrl(QStringLiteral("qrc:/gallery/shell/ShellWindowSheet.qml"));
    s.seed = seedMorning;
    s.properties = [section, overlay](QObject*) {
        return QVariantMap { { QStringLiteral("section"), section }, { QStringLiteral("overlay"), overlay } };
    };
    s.settleMs = 900;
    return s;
}

BlocklistApp chatApp()
{
    BlocklistApp app;
    app.id = QStringLiteral("org.example.Chat");
    app.name = QStringLiteral("Chat");
    app.path = QStringLiteral("/usr/share/applications/org.example.Chat.desktop");
    return app;
}

GalleryState panelState(const QString& state, std::function<void()> seed)
{
    GalleryState s;
    s.screen = QStringLiteral("panel");
    s.state = state;
    s.source = QUrl(QStringLiteral("qrc:/gallery/shell/TrayPanelSheet.qml"));
    s.size = QSize(308, 400);
    s.seed = [seed] {
        seedMorning();
        MacBlocklistManager::shared().setBlocked(chatApp(), true);
        seed();
    };
    s.settleMs = 900;
    return s;
}

// A window model whose tag is decided from `inputs` at the gallery's clock.
QVariantMap pill(QObject* owner, const QString& label, const StatusPill::Inputs& inputs)
{
    MainWindowModel::Sources sources;
    sources.pillInputs = [inputs](const QDateTime&) { return inputs; };
    auto* model = new MainWindowModel(sources, owner);
    model->refreshPill();
    return { { QStringLiteral("label"), label }, { QStringLiteral("model"), QVariant::fromValue<QObject*>(model) } };
}

QVariantList everyPill(QObject* owner)
{
    const QDateTime now = platform::Clock::now();
    StatusPill::Inputs countdown;
    countdown.appBlockingEndDate = now.addSecs(25 * 60 + 12);
    countdown.appsBlocked = true;
    StatusPill::Inputs hours = countdown;
    hours.appBlockingEndDate = now.addDays(2);
    StatusPill::Inputs open;
    open.appsBlocked = true;
    StatusPill::Inputs filterOff;
    filterOff.protectionEnabled = true;
    filterOff.filterResolved = true;
    StatusPill::Inputs strict;
    strict.strictMode = true;
    StatusPill::Inputs shield;
    shield.protectionEnabled = true;
    shield.filterResolved = true;
    shield.filterActive = true;
    return { pill(owner, QStringLiteral("Blocking, 25 minutes left"), countdown),
        pill(owner, QStringLiteral("Blocking, two days left"), hours),
        pill(owner, QStringLiteral("Blocking without an end"), open),
        pill(owner, QStringLiteral("Filter off"), filterOff), pill(owner, QStringLiteral("Strict"), strict),
        pill(owner, QStringLiteral("Shield on"), shield) };
}

} // namespace

void registerShellGallery(ScreenGallery& gallery)
{
    GalleryState home = mainWindowState(QStringLiteral("home"), 0, QString());
    // A quick block runs, so the top bar shows its countdown.
    home.seed = [] {
        seedMorning();
        MacProtectionEngine::shared().startQuickBlock(25, { chatApp() }, {});
    };
    gallery.add(home);
    gallery.add(mainWindowState(QStringLiteral("progress"), 1, QString()));
    gallery.add(mainWindowState(QStringLiteral("settings"), 2, QString()));
    gallery.add(mainWindowState(QStringLiteral("help-open"), 2, QStringLiteral("help")));
    gallery.add(mainWindowState(QStringLiteral("hosts-cleanup"), 0, QStringLiteral("hosts")));

    // A quick block runs and the background blocker could not start: the
    // window's own start-up step opens its warning with the agent's cause.
    // (Its other warning, a start entry switched off, is never given to a
    // copy run from the build folder, as the gallery is.)
    GalleryState enforcerWarning = mainWindowState(QStringLiteral("enforcer-warning"), 0, QString());
    enforcerWarning.seed = [] {
        seedMorning();
        MacProtectionEngine::shared().startQuickBlock(25, { chatApp() }, {});
        platform::EnforcerProcess::writeAgentFailure(
            QStringLiteral("cannot open /home/sam/.local/share/quorvanel/enforcer.lock: Permission denied"));
    };
    gallery.add(enforcerWarning);

    GalleryState pills = mainWindowState(QStringLiteral("status-pills"), 0, QString());
    pills.source = QUrl(QStringLiteral("qrc:/gallery/shell/StatusPillsSheet.qml"));
    pills.properties = [](QObject* owner) { return QVariantMap { { QStringLiteral("models"), everyPill(owner) } }; };
    gallery.add(pills);

    GalleryState loading = mainWindowState(QStringLiteral("loading"), 0, QString());
    loading.source = QUrl(QStringLiteral("qrc:/gallery/shell/LoadingScreen.qml"));
    loading.properties = {};
    gallery.add(loading);

    GalleryState about;
    about.screen = QStringLiteral("about");
    about.state = QStringLiteral("default");
    about.source = QUrl(QStringLiteral("qrc:/gallery/shell/AboutScreen.qml"));
    about.size = QSize(340, 260);
    about.seed = [] {
        QCoreApplication::setApplicationName(QStringLiteral("Quorvanel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QCoreApplication::instance()->setProperty("buildNumber", QStringLiteral("1"));
    };
    about.properties = [](QObject* owner) {
        return QVariantMap { { QStringLiteral("shell"),
            QVariant::fromValue<QObject*>(new app::ShellCommands(owner)) } };
    };
    // The program's icon comes from the provider the program installs.
    about.prepare = [](QQuickItem* root) {
        QQmlEngine* engine = qmlEngine(root);
        if (!engine || engine->imageProvider(QStringLiteral("programicon")))
            return;
        engine->addImageProvider(QStringLiteral("programicon"), new app::ProgramIconProvider);
        if (auto* icon = root->findChild<QQuickItem*>(QStringLiteral("aboutIcon"))) {
            icon->setProperty("source", QUrl());
            icon->setProperty("source", QUrl(QStringLiteral("image://programicon/about")));
        }
    };
    gallery.add(about);

    gallery.add(panelState(QStringLiteral("idle"), [] {}));
    gallery.add(panelState(
        QStringLiteral("quick-block"), [] { MacProtectionEngine::shared().startQuickBlock(30, { chatApp() }, {}); }));
    gallery.add(panelState(QStringLiteral("strict"), [] { MacProtectionEngine::shared().enableStrictMode(3); }));
    // Protection left on while the filter does not run (no filter service
    // here): the row asks for a fix once the state is read.
    gallery.add(panelState(QStringLiteral("filter-fix"),
        [] { platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true); }));
    gallery.add(panelState(QStringLiteral("winter"),
        [] { platform::Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(18, 0), QTimeZone::systemTimeZone())); }));
}
