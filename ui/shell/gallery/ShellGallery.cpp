// The main window on each section, the help sheet with a question open and
// the hosts clean-up sheet.
#include "tools/screens/ScreenGallery.h"

#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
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
