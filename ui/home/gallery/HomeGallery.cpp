// The home and progress screens in the gallery: the streak at each house,
// blocking with icons, a note, winter; the track in both sizes and its
// preview; progress with today's usage, a broken streak and an empty day.
#include "tools/screens/ScreenGallery.h"

#include "account/User.h"
#include "account/UserManager.h"
#include "enforcement/MacUsageTracker.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QQuickItem>
#include <QUuid>

#include <algorithm>

namespace {

// Fixed local time that page() puts on the clock before each seed, so dates taken from the clock
// are the same in every run.
const QDateTime kNow(QDate(2026, 3, 18), QTime(14, 10));

// Saves a local guest and starts its session. The clock must be set before this call, because the
// account and streak dates are counted back from it.
void signIn(qint64 days, const std::optional<QString>& reason = std::nullopt, const QList<PastStreak>& past = {})
{
    User user;
    user.id = QStringLiteral("local_guest_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    user.createdAt = platform::Clock::now().addDays(-120);
    // One hour more than the whole days, so the streak is past its last full day and not right on
    // its edge. For 7 days this goes back 604800 + 3600 seconds, from 18 March 14:10 to 11 March
    // 13:10.
    user.streakStartDate = platform::Clock::now().addSecs(-days * 86400 - 3600);
    user.personalReason = reason;
    user.hasCompletedOnboarding = true;
    if (!past.isEmpty())
        user.pastStreaks = past;
    // Saved first, because the session call is not given the user.
    UserManager::shared().saveLocalGuest(user);
    UserManager::shared().startLocalGuestSession();
}

// Builds a state that loads PageOnSky.qml and hands it the page's file name as a property. The
// clock is set before the given seed runs, so a seed may still move it to another time.
GalleryState page(const QString& screen, const QString& name, const QString& file, std::function<void()> seed)
{
    GalleryState s;
    s.screen = screen;
    s.state = name;
    s.source = QUrl(QStringLiteral("qrc:/gallery/home/PageOnSky.qml"));
    // Captured by value, because the state keeps the lambda after page() has returned.
    s.seed = [seed] {
        platform::Clock::setNow(kNow);
        seed();
    };
    s.properties = [file](QObject*) { return QVariantMap { { QStringLiteral("page"), file } }; };
    s.settleMs = 900;
    return s;
}

// The seeds pick these by index, so the order matters: 0 is Firefox and 1 is Steam.
const QList<BlocklistApp> kApps { { "org.mozilla.firefox", "Firefox", "" }, { "steam", "Steam", "" },
    { "discord", "Discord", "" }, { "org.telegram.desktop", "Telegram", "" } };

// Writes usage totals under the tracker's own keys. An identifier that is not in kApps gets its
// seconds but no name.
void storeUsage(const QList<std::pair<QString, double>>& entries)
{
    QJsonObject totals;
    QJsonObject names;
    for (const auto& [id, seconds] : entries) {
        totals.insert(id, seconds);
        for (const auto& a : kApps)
            if (a.id == id)
                names.insert(id, a.name);
    }
    auto& d = platform::UserDefaults::standard();
    d.setDate(enforcement::MacUsageTracker::kDateKey, platform::Clock::now());
    d.setData(enforcement::MacUsageTracker::kUsageKey, QJsonDocument(totals).toJson(QJsonDocument::Compact));
    d.setData(enforcement::MacUsageTracker::kNamesKey, QJsonDocument(names).toJson(QJsonDocument::Compact));
    // Comes last, so the date, totals and names are all stored by the time the shared tracker
    // loads.
    enforcement::MacUsageTracker::shared().load();
}

// Items made by repeaters and loaders are found through the item tree.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    // Checks the item itself, then each child's whole subtree in order. The first match wins, and
    // null means that no item has the name, so callers test the result.
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

PastStreak past(const QDateTime& start, const QDateTime& end)
{
    // daysTo() counts changes of date, not spans of 24 hours: 2 March to 11 March is 9.
    return PastStreak { QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), start, end, start.daysTo(end), {},
        {} };
}

} // namespace

void registerHomeGallery(ScreenGallery& gallery)
{
    const QString home = QStringLiteral("HomePage.qml");
    gallery.add(page("home", "0-days", home, [] { signIn(0); }));
    gallery.add(page("home", "7-days", home, [] { signIn(7); }));
    gallery.add(page("home", "45-days", home, [] { signIn(45); }));
    gallery.add(page("home", "90-days", home, [] { signIn(90); }));
    gallery.add(
        page("home", "note", home, [] { signIn(12, QStringLiteral("For my kids, and the person I want to be.")); }));
    gallery.add(page("home", "blocking", home, [] {
        signIn(21);
        MacProtectionEngine::shared().startQuickBlock(
            65, kApps, { QStringLiteral("reddit.com"), QStringLiteral("x.com") });
    }));
    // The smallest window: the cooldown before an evening schedule, and the
    // page scrolled down to its button.
    GalleryState small = page("home", "cooldown-before-schedule-900x600", home, [] {
        // Replaces the time set by page(), and does so before signIn() so that the streak is
        // counted from the evening. 21:53 is seven minutes before the schedule starts at 22:00.
        platform::Clock::setNow(QDateTime(QDate(2026, 3, 18), QTime(21, 53)));
        signIn(21, QStringLiteral("For my kids, and the person I want to be."));
        MacBlocklistManager::shared().setBlocked(kApps.at(0), true);
        MacBlocklistManager::shared().setBlocked(kApps.at(1), true);
        MacSchedule night;
        night.id = QUuid::createUuid();
        night.name = QStringLiteral("Sleep Mode");
        night.startHour = 22;
        // An end hour below the start hour: the night runs past midnight to 7 in the morning.
        night.endHour = 7;
        night.days = { 0, 1, 2, 3, 4, 5, 6 };
        night.appBundleIDs = { kApps.at(1).id };
        night.appsCache = { kApps.at(1) };
        MacScheduleManager::shared().add(night);
        // On and straight off again, once the blocked apps and the schedule are in place. This
        // order brings the page into the cooldown.
        MacProtectionEngine::shared().turnOnAppBlocking();
        MacProtectionEngine::shared().turnOffAppBlocking();
    });
    small.size = QSize(900, 600);
    gallery.add(small);
    // A copy keeps the seed and the window size; only the name and the scrolling differ.
    GalleryState scrolled = small;
    scrolled.state = QStringLiteral("scrolled-900x600");
    scrolled.prepare = [](QQuickItem* root) {
        if (auto* scroll = findItem(root, QStringLiteral("homeScroll")))
            scroll->setProperty(
                "contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    };
    gallery.add(scrolled);
    gallery.add(page("home", "winter", home, [] {
        // The date has to change before signIn(), or the 34 days would be counted back from March.
        platform::Clock::setNow(QDateTime(QDate(2026, 12, 10), QTime(19, 0)));
        signIn(34);
    }));

    GalleryState track;
    track.screen = QStringLiteral("track");
    track.state = QStringLiteral("both");
    track.source = QUrl(QStringLiteral("qrc:/gallery/home/TrackSheet.qml"));
    track.seed = [] { platform::Clock::setNow(kNow); };
    gallery.add(track);
    GalleryState preview = track;
    preview.state = QStringLiteral("preview");
    preview.prepare = [](QQuickItem* root) {
        // The node's model is reached only as a QObject, so the method is called by name. It must
        // be a slot or invokable that takes one int. If the node or its model is not found,
        // nothing happens.
        if (auto* node = findItem(root, QStringLiteral("detailed29")))
            if (auto* model = node->property("model").value<QObject*>())
                QMetaObject::invokeMethod(model, "openPreview", Q_ARG(int, 30));
    };
    // Set on the copy, so the plain track state keeps its default settling time.
    preview.settleMs = 900;
    gallery.add(preview);

    const QString progress = QStringLiteral("ProgressPage.qml");
    GalleryState usage = page("progress", "usage", progress, [] {
        signIn(23, QStringLiteral("For my kids."));
        MacBlocklistManager::shared().setBlocked(kApps.at(1), true);
        // Steam has half of Firefox's 5400 seconds and Discord a sixth. Nautilus has the largest
        // total but is not in kApps, so it is stored without a name.
        storeUsage(
            { { "org.mozilla.firefox", 5400 }, { "steam", 2700 }, { "discord", 900 }, { "org.gnome.Nautilus", 9000 } });
    });
    // The most-used card sits below the calendar: scrolled to the end.
    usage.prepare = [](QQuickItem* root) {
        if (auto* scroll = findItem(root, QStringLiteral("progressScroll")))
            scroll->setProperty(
                "contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    };
    gallery.add(usage);
    GalleryState broken = page("progress", "broken-streak", progress, [] {
        const QDateTime now = platform::Clock::now();
        // The past streak runs from 2 to 11 March, and the current one starts on 12 March at
        // 13:10.
        signIn(6, std::nullopt, { past(now.addDays(-16), now.addDays(-7)) });
    });
    // The calendar in view, with the missed day between the two streaks.
    broken.prepare = [](QQuickItem* root) {
        auto* scroll = findItem(root, QStringLiteral("progressScroll"));
        auto* calendar = findItem(root, QStringLiteral("calendar"));
        // Mapping into the content item gives the calendar's place within the page, whatever the
        // current scroll position. Taking off 120 leaves that much room above it: a calendar at
        // 500 scrolls to 380.
        if (scroll && calendar)
            scroll->setProperty("contentY",
                calendar->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 120);
    };
    gallery.add(broken);
    gallery.add(page("progress", "empty", progress, [] { signIn(0); }));
}
