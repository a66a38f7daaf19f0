// The shield over a blocked app in the gallery: out of season, in the winter
// season with its garland and cabin glow (also with reduce motion, and with
// the winter switch off).
#include "tools/screens/ScreenGallery.h"

#include "enforcement/MacShieldView.h"
#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "ui/style/WinterTheme.h"

namespace {

struct Look {
    const char* state;
    QDate day;
    bool winterSwitch;
    bool reduceMotion;
};

// A quick block of the app 42 minutes from its end, a streak and a reason.
void seed(const Look& look)
{
    platform::Clock::setNow(QDateTime(look.day, QTime(21, 30)));
    platform::ReduceMotion::shared().setOverride(look.reduceMotion);
    platform::UserDefaults::standard().setBool(kWinterThemeKey, look.winterSwitch);
    WinterTheme::shared().reload();
    MacProtectionEngine::shared().restoreFromDefaults();
    MacProtectionEngine::shared().startQuickBlock(
        42, { { QStringLiteral("org.example.Video"), QStringLiteral("Video"), QString() } }, {});
    enforcement::MacShieldView::cacheShieldInfo(12, QStringLiteral("Evenings are for the kids."));
}

} // namespace

void registerShieldGallery(ScreenGallery& gallery)
{
    const Look looks[] = {
        { "summer", QDate(2026, 7, 14), true, false },
        { "winter", QDate(2026, 12, 17), true, false },
        { "winter-reduce-motion", QDate(2026, 12, 17), true, true },
        { "winter-switch-off", QDate(2026, 12, 17), false, false },
    };
    for (const Look& look : looks) {
        GalleryState s;
        s.screen = QStringLiteral("shield");
        s.state = QString::fromLatin1(look.state);
        s.source = QUrl(QStringLiteral("qrc:/quorvanel/enforcement/ShieldView.qml"));
        s.seed = [look] { seed(look); };
        s.properties = [](QObject* owner) {
            auto* view = new enforcement::MacShieldView(
                QStringLiteral("Video"), {}, QStringLiteral("is on your Quorvanel blocklist"), {}, owner);
            view->showApp(view->appName(), {}, view->subtitle(), QStringLiteral("org.example.Video"));
            return QVariantMap { { QStringLiteral("shield"), QVariant::fromValue(static_cast<QObject*>(view)) } };
        };
        s.settleMs = 900;
        gallery.add(s);
    }
}
