// The settings page at 1000 wide out of and in the winter season, with a note
// and the passcode on, the my-why sheet over it, and the page's containers.
#include "tools/screens/ScreenGallery.h"

#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "platform/Clock.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/SettingsPageModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>

#include <QCoroTask>

namespace {

// The day shown, and a version as a release build carries one.
void setDate(int year, int month, int day)
{
    // The hour is the same for every state, so only the day differs between them.
    platform::Clock::setNow(QDateTime(QDate(year, month, day), QTime(20, 0)));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The build number travels as a dynamic property of the application object. In the form
    // SettingsPageModel::versionText() documents, this pair reads "1.0.0 (1)".
    QCoreApplication::instance()->setProperty("buildNumber", QStringLiteral("1"));
}

// Saves the note, then a PIN, and leaves the app unlocked. It does not touch the date, so callers
// set that first.
void seedNoteAndPasscode()
{
    // waitFor() runs an event loop until the coroutine is done, so the note is saved before the
    // passcode work starts.
    QCoro::waitFor(MacLocalProfile::shared().saveReason(
        QStringLiteral("I want my evenings back for reading with the kids, not lost to scrolling."),
        UserManager::shared()));
    auto& passcode = MacPasscodeManager::shared();
    passcode.setIterations(1000);
    QFuture<bool> set = passcode.setPasscode(QStringLiteral("2468"));
    QEventLoop loop;
    while (!set.isFinished())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    passcode.setLocked(false);
}

void seedSummerNoteAndPasscode()
{
    setDate(2026, 6, 10);
    seedNoteAndPasscode();
}

// Goes from the gallery's root to its `page` and from there to the page's `model`. The result is
// null when either link is absent, so callers check it.
SettingsPageModel* pageModel(QQuickItem* root)
{
    auto* page = root->property("page").value<QQuickItem*>();
    return page ? page->property("model").value<SettingsPageModel*>() : nullptr;
}

} // namespace

void registerSettingsGallery(ScreenGallery& gallery)
{
    // The base for the states copied from it below; each copy keeps the source, size and seed it
    // does not replace.
    GalleryState plain;
    plain.screen = QStringLiteral("settings");
    plain.state = QStringLiteral("out-of-season");
    plain.source = QUrl(QStringLiteral("qrc:/gallery/settings/SettingsScreen.qml"));
    plain.size = QSize(1000, 1180);
    plain.seed = [] { setDate(2026, 6, 10); };
    gallery.add(plain);

    GalleryState season = plain;
    season.state = QStringLiteral("in-season");
    season.seed = [] {
        setDate(2026, 12, 16);
        seedNoteAndPasscode();
    };
    gallery.add(season);

    GalleryState window = plain;
    window.state = QStringLiteral("window");
    window.size = QSize(1000, 720);
    window.seed = [] { setDate(2026, 6, 10); };
    gallery.add(window);

    // The smallest window, scrolled to the end and back to the top: the
    // passcode switch keeps its track.
    GalleryState scrolled = plain;
    scrolled.state = QStringLiteral("scrolled-back-900x600");
    scrolled.size = QSize(900, 600);
    scrolled.seed = seedSummerNoteAndPasscode;
    scrolled.prepare = [](QQuickItem* root) {
        auto* scroll = root->findChild<QQuickItem*>(QStringLiteral("sectionScroll"));
        if (!scroll)
            return;
        // The furthest scroll position is the content height less the visible height: 1000 in a
        // 600 high view gives 400. Content of 500 would give -100, which is raised to 0.
        scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
        // Passing `scroll` as the context cancels the call if the item is destroyed within the 400
        // ms.
        QTimer::singleShot(400, scroll, [scroll] { scroll->setProperty("contentY", 0.0); });
    };
    // Longer than the 400 ms timer, which leaves 800 ms for the page to settle after it jumps back
    // to the top.
    scrolled.settleMs = 1200;
    gallery.add(scrolled);

    GalleryState myWhy = plain;
    myWhy.state = QStringLiteral("my-why");
    myWhy.size = QSize(1000, 720);
    myWhy.seed = seedSummerNoteAndPasscode;
    // The sheet is opened through the page's model, and nothing happens if the model cannot be
    // found.
    myWhy.prepare = [](QQuickItem* root) {
        if (auto* model = pageModel(root))
            model->setSheet(SettingsPageModel::MyWhySheet);
    };
    gallery.add(myWhy);

    // Starts from an empty state and not from `plain`, so it sets its own source, size and seed.
    GalleryState containers;
    containers.screen = QStringLiteral("settings");
    containers.state = QStringLiteral("containers");
    containers.source = QUrl(QStringLiteral("qrc:/gallery/settings/ContainersSheet.qml"));
    containers.size = QSize(1000, 720);
    containers.seed = [] { setDate(2026, 6, 10); };
    gallery.add(containers);
}
