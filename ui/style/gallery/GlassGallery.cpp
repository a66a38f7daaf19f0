// The glass controls and the winter look in the gallery.
#include "tools/screens/ScreenGallery.h"

#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/style/GlassListModel.h"
#include "ui/style/WinterTheme.h"

#include <QQuickItem>

namespace {

// Searches the whole tree below root by objectName and gives null when nothing matches, so callers
// test the result.
QQuickItem* child(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// Puts the look into a known state at 19:30 local time on the given day. The clock and the switch
// come before reload(), which reads both; after it the shared theme has already sent its change
// signals.
void seedWinter(const QDate& day, bool switchOn)
{
    platform::Clock::setNow(QDateTime(day, QTime(19, 30)));
    platform::UserDefaults::standard().setBool(kWinterThemeKey, switchOn);
    WinterTheme::shared().reload();
}

} // namespace

void registerGlassGallery(ScreenGallery& gallery)
{
    GalleryState controls;
    controls.screen = QStringLiteral("controls");
    controls.state = QStringLiteral("glass");
    controls.source = QUrl(QStringLiteral("qrc:/gallery/style/ControlsSheet.qml"));
    // Each step is skipped when its item is missing, or when the list's model is not a
    // GlassListModel, as the cast then gives null.
    controls.prepare = [](QQuickItem* root) {
        // The pointer over "30 minutes", and the picker open.
        if (auto* list = child(root, "list"))
            if (auto* lens = list->property("model").value<GlassListModel*>())
                lens->hoverEnter(6 + 2.5 * 34);
        if (auto* picker = child(root, "picker"))
            picker->setProperty("isOpen", true);
    };
    controls.settleMs = 900;
    gallery.add(controls);

    // The first two differ only in the switch. The third keeps the switch on one day after the
    // January 15 end named in the card's text, so there the date alone decides.
    const struct {
        const char* state;
        QDate day;
        bool switchOn;
    } winter[] = {
        { "on", QDate(2026, 12, 20), true },
        { "off", QDate(2026, 12, 20), false },
        { "january", QDate(2027, 1, 16), true },
    };
    for (const auto& w : winter) {
        GalleryState s;
        s.screen = QStringLiteral("winter");
        s.state = QString::fromLatin1(w.state);
        s.source = QUrl(QStringLiteral("qrc:/gallery/style/WinterSheet.qml"));
        // Copied out of the table because the seed is stored and can run after this function has
        // returned, when the table is gone.
        const QDate day = w.day;
        const bool on = w.switchOn;
        s.seed = [day, on] { seedWinter(day, on); };
        gallery.add(s);
    }
    // The still snow of reduce motion keeps out of the glass as well.
    GalleryState still;
    still.screen = QStringLiteral("winter");
    still.state = QStringLiteral("still");
    still.source = QUrl(QStringLiteral("qrc:/gallery/style/WinterSheet.qml"));
    // Seeds the same day and switch as "on". The clock and the switch are shared by the process,
    // so without a seed this state would depend on the one shown before it.
    still.seed = [] { seedWinter(QDate(2026, 12, 20), true); };
    still.prepare = [](QQuickItem* root) {
        if (auto* snow = child(root, "snowfall"))
            snow->setProperty("reduceMotion", true);
    };
    gallery.add(still);
}
