/*
 * Drives the shared usage tracker by hand through a simulated clock and checks how many seconds it
 * credits to which application. An activation opens a period; the next activation, a checkpoint, a
 * system notice or a stop credits the time since the last credit, in memory and in the stored JSON
 * totals. The tests compare both, since another process may read the stored ones. Later tests
 * cover how an application is identified, what a tracker that was never started may do, and the
 * change of day. The tracker outlives a single test, so the fixture stops and reloads it each
 * time.
 */
#include "enforcement/MacUsageTracker.h"
#include "enforcement/FocusRuntime.h"

#include "engine/AppIdentities.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/UsageSource.h"
#include "platform/Clock.h"
#include "platform/SessionActivityMonitor.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

using platform::Clock;
using platform::RunningApplication;
using platform::UserDefaults;

namespace {

UserDefaults& store() { return UserDefaults::standard(); }
enforcement::MacUsageTracker& tracker() { return enforcement::MacUsageTracker::shared(); }

// Days of March 2026 in the zone set by SetUp. The days used, 9 to 11, lie before the change to
// summer time, so adding seconds never crosses a shifted hour.
QDateTime local(int d, int h, int mi, int s = 0) { return QDateTime(QDate(2026, 3, d), QTime(h, mi, s)); }

// Leaves executablePath empty, so a test that needs identification by path has to set it itself.
RunningApplication running(const QString& id, const QString& name = QString(), const QString& location = QString())
{
    RunningApplication app;
    app.pid = 4242;
    app.bundleIdentifier = id;
    app.localizedName = name;
    app.bundleLocation = location;
    return app;
}

// Reads what was written to the defaults and not the tracker's memory. A missing key gives an
// empty object.
QJsonObject storedTotals()
{
    return QJsonDocument::fromJson(store().dataValue(enforcement::MacUsageTracker::kUsageKey).value_or(QByteArray()))
        .object();
}

// Lets queued signal deliveries run, for at most 50 ms.
void processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

class MacUsageTrackerTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // What the window and the agent wire at start-up.
        enforcement::FocusRuntime::installBlockingHooks();
        // In Berlin local midnight is 23:00 UTC in winter, so a day reckoned in UTC would show up
        // in the tests about midnight.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // The clock is set before load, because load compares the stored day with today.
        Clock::setNow(local(10, 14, 0));
        tracker().stop();
        tracker().flush();
        tracker().load();
        MacBlocklistManager::shared().load();
    }
    void TearDown() override
    {
        // Stopping credits the open period and writes it, so it has to happen while this test's
        // home is still in place.
        tracker().stop();
        IsolatedHome::TearDown();
    }

    // In front for `seconds`, then the next application comes forward.
    void front(const QString& id, double seconds)
    {
        // Nothing is credited when this helper returns: the period stays open until the next
        // activation, checkpoint, notice or stop.
        tracker().handleActivation(running(id));
        Clock::advance(qint64(seconds * 1000));
    }
};

TEST_F(MacUsageTrackerTest, CreditsOnlyStepsLongerThanHalfASecond)
{
    tracker().start();
    struct Case {
        double seconds;
        double credited;
    };
    // The limit itself does not count: 0.5 s is dropped and 0.6 s is credited in full, not just
    // the part above the half second.
    const QList<Case> cases { { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0.6 }, { 3, 3 } };
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("org.example.Step%1").arg(n++);
        front(id, c.seconds);
        // Comes forward at the same instant the step ends, so the step's length is exactly
        // c.seconds.
        tracker().handleActivation(running(QStringLiteral("org.example.Other")));
        EXPECT_DOUBLE_EQ(tracker().usageToday().value(id), c.credited) << c.seconds;
        // A dropped step leaves no key at all, not an entry of zero.
        EXPECT_EQ(storedTotals().contains(id), c.credited > 0) << c.seconds;
    }
}

TEST_F(MacUsageTrackerTest, TwelveSecondsInFrontAreCreditedAtEachTickAndTheSwitch)
{
    tracker().start();
    const QString id = QStringLiteral("org.example.Chat");
    tracker().handleActivation(running(id, QStringLiteral("Chat")));
    // A checkpoint credits the time so far and keeps the period open, so the next one adds only
    // its own 5 s.
    for (double expected : { 5.0, 10.0 }) {
        Clock::advance(5000);
        tracker().checkpoint(); // what the 5-second timer does
        EXPECT_DOUBLE_EQ(storedTotals().value(id).toDouble(), expected);
    }
    Clock::advance(2000);
    // The switch credits the last 2 s, making 5 + 5 + 2 = 12. Counting from the activation again
    // would give 5 + 10 + 12.
    tracker().handleActivation(running(QStringLiteral("org.example.Video")));
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(id), 12.0);
    EXPECT_DOUBLE_EQ(storedTotals().value(id).toDouble(), 12.0);
    EXPECT_EQ(tracker().currentBundleID(), QStringLiteral("org.example.Video"));
    const auto names = QJsonDocument::fromJson(store().dataForKey(enforcement::MacUsageTracker::kNamesKey)).object();
    EXPECT_EQ(names.value(id).toString(), QStringLiteral("Chat"));
}

TEST_F(MacUsageTrackerTest, SleepLockAndUserSwitchCreditWithoutPausingAndStopCreditsOneLastTime)
{
    auto& power = platform::SleepWakeMonitor::shared();
    auto& session = platform::SessionActivityMonitor::shared();
    // Each of these notices may be the last chance to save before the process is suspended or
    // loses the screen, so each must write the totals at once.
    const struct {
        const char* notice;
        std::function<void()> post;
    } notices[] = {
        { "will sleep", [&] { emit power.willSleep(); } },
        { "another user took the seat", [&] { emit session.sessionBecameInactive(); } },
        { "screen locked", [&] { emit session.screenLocked(); } },
    };
    tracker().start();
    tracker().start(); // a second start installs nothing twice
    const QString id = QStringLiteral("org.example.Sleep");
    tracker().handleActivation(running(id));
    double credited = 0;
    for (const auto& n : notices) {
        // The total runs 3, 6, 9: a notice credits only what came after the one before.
        Clock::advance(3000);
        credited += 3;
        n.post();
        processEvents();
        EXPECT_DOUBLE_EQ(tracker().usageToday().value(id), credited) << n.notice;
        EXPECT_DOUBLE_EQ(storedTotals().value(id).toDouble(), credited) << n.notice;
        EXPECT_EQ(tracker().currentBundleID(), id) << n.notice << ": the period goes on";
    }
    // Coming back credits nothing by itself; the period never stopped.
    Clock::advance(2000);
    emit session.sessionBecameActive();
    emit session.screenUnlocked();
    processEvents();
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(id), credited);

    // Credits the 2 s left open by the return from lock, so 11 s in all, and then forgets the
    // application in front.
    tracker().stop();
    EXPECT_FALSE(tracker().isRunning());
    EXPECT_FALSE(tracker().currentBundleID());
    EXPECT_DOUBLE_EQ(storedTotals().value(id).toDouble(), credited + 2);
    tracker().stop(); // stopped: nothing happens
    EXPECT_DOUBLE_EQ(storedTotals().value(id).toDouble(), credited + 2);
}

TEST_F(MacUsageTrackerTest, TopAppsKeepOverTenSecondsWithLiveSecondsAndNameFallback)
{
    tracker().start();
    // Three periods set the bounds: 30 s is in, exactly 10 s is out, and 8 s credited plus 3 s
    // live is in with 11 s.
    tracker().handleActivation(running(QStringLiteral("org.example.Named"), QStringLiteral("Named App")));
    Clock::advance(30000);
    tracker().handleActivation(running(QStringLiteral("org.example.Ten")));
    Clock::advance(10000);
    tracker().handleActivation(running(QStringLiteral("org.example.Live")));
    Clock::advance(8000);
    tracker().checkpoint();
    Clock::advance(3000); // 11 s in all, 3 of them not credited yet

    const auto top = tracker().topApps();
    // The longest use comes first. An application that never gave a name is listed under its
    // identity.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].identity, QStringLiteral("org.example.Named"));
    EXPECT_EQ(top[0].name, QStringLiteral("Named App"));
    EXPECT_EQ(top[1].identity, QStringLiteral("org.example.Live"));
    EXPECT_EQ(top[1].name, QStringLiteral("org.example.Live"));
    EXPECT_DOUBLE_EQ(top[1].seconds, 11.0);
    // Asking for the list adds the live 3 s to the result only; the credited total stays at 8.
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(QStringLiteral("org.example.Live")), 8.0);
}

// The program's own windows (the main window, a shield) are nobody's use:
// in front, they end the period before and start none; stored by an older
// version, their time stays out of the most-used apps.
TEST_F(MacUsageTrackerTest, OwnWindowsAreNoAppsUse)
{
    tracker().start();
    // The canonical path has symbolic links resolved. It serves both as the window's executable
    // and, further down, as a key in the stored totals.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    RunningApplication window; // another process of this program, from a build folder
    window.pid = 4343;
    window.executablePath = program;
    RunningApplication shield = running(QString());
    shield.pid = QCoreApplication::applicationPid();
    // Three ways to be recognised: by the same executable under another pid, by this process's own
    // pid with no identifier, and by the program's own identifier.
    const RunningApplication own[] = { window, shield, running(appidentities::kOwnID) };
    for (const RunningApplication& app : own) {
        // Three rounds of 20 s give 60 s. The 15 s behind each own window must go neither to the
        // application before nor to an entry of their own.
        front(QStringLiteral("org.example.Before"), 20);
        tracker().handleActivation(app);
        EXPECT_FALSE(tracker().currentBundleID());
        Clock::advance(15000);
    }
    tracker().checkpoint();
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(QStringLiteral("org.example.Before")), 60.0);
    EXPECT_EQ(tracker().usageToday().size(), 1);

    tracker().stop();
    // Written after the stop, so that the tracker's own last write cannot replace it. Both own
    // entries are well over ten seconds, so only the filter can keep them out of the list.
    store().setData(enforcement::MacUsageTracker::kUsageKey,
        QJsonDocument(
            QJsonObject { { program, 120.0 }, { appidentities::kOwnID, 90.0 }, { "org.example.Other", 30.0 } })
            .toJson());
    tracker().load();
    const auto top = tracker().topApps();
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].identity, QStringLiteral("org.example.Other"));
}

TEST_F(MacUsageTrackerTest, IdentityOfWebAppsAndAppsWithoutId)
{
    const QString web = appidentities::kSafariWebAppID;
    // Web apps arrive with one common identifier; the blocklist entries are what tells them apart.
    // Mail can be found by its location, Notes has none and can be found by name only.
    MacBlocklistManager::shared().setBlocked(BlocklistApp { web + QStringLiteral(".Mail"), QStringLiteral("Mail"),
                                                 QStringLiteral("/opt/apps/mail.desktop") },
        true);
    MacBlocklistManager::shared().setBlocked(
        BlocklistApp { web + QStringLiteral(".Notes"), QStringLiteral("Notes"), QString() }, true);
    struct Case {
        RunningApplication app;
        std::optional<QString> identity;
    };
    // The location is compared after resolving "..", and the name without regard to case or
    // surrounding space. A web app matching no entry keeps the common identifier, and an
    // application with neither identifier nor match has no identity.
    const QList<Case> cases {
        { running(QStringLiteral("org.example.Chat")), QStringLiteral("org.example.Chat") },
        { running(web, QStringLiteral("x"), QStringLiteral("/opt/apps/../apps/mail.desktop")), web + ".Mail" },
        { running(web, QStringLiteral("  NOTES \n")), web + ".Notes" },
        { running(web, QStringLiteral("Calendar")), web },
        { running(QString(), QStringLiteral("Notes")), web + ".Notes" },
        { running(QString(), QStringLiteral("Unknown")), std::nullopt },
    };
    // With an executable path the same unknown name does get an identity: the path itself.
    RunningApplication unlisted = running(QString(), QStringLiteral("Unknown"));
    unlisted.executablePath = QStringLiteral("/usr/local/bin/unlisted");
    for (const Case& c : cases + QList<Case> { { unlisted, unlisted.executablePath } })
        EXPECT_EQ(tracker().appIdentity(c.app), c.identity) << c.app.localizedName.toStdString();

    // A window nobody can name, or none, ends the previous application's
    // period: its time is never credited to what was in front before.
    tracker().start();
    // Each way of losing the front follows 2 s of use and is followed by a minute that belongs to
    // nobody, so the total is 2 + 2 and not 124.
    for (const auto& next : QList<std::function<void()>> {
             [&] { tracker().handleActivation(running(QString(), QStringLiteral("Unknown"))); },
             [&] { tracker().handleDeactivation(); } }) {
        front(QStringLiteral("org.example.Chat"), 2);
        next();
        EXPECT_EQ(tracker().currentBundleID(), std::nullopt);
        Clock::advance(60000);
        tracker().checkpoint();
    }
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(QStringLiteral("org.example.Chat")), 4.0);
    tracker().handleActivation(unlisted);
    Clock::advance(3000);
    tracker().checkpoint();
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(unlisted.executablePath), 3.0);
}

TEST_F(MacUsageTrackerTest, MirrorLoadsStoredTotalsOfTodayOnlyAndNeverWrites)
{
    // The tracker is not started in this test, so it only mirrors what a counting process has
    // stored.
    const QDateTime today = local(10, 0, 0);
    store().setDate(enforcement::MacUsageTracker::kDateKey, today);
    store().setData(enforcement::MacUsageTracker::kUsageKey, R"({"org.example.Chat":42.5})");
    tracker().load();
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(QStringLiteral("org.example.Chat")), 42.5);

    // Yesterday's totals show as nothing, and the stored day stays untouched
    // for the counting process to roll over itself.
    const QDateTime yesterday = local(9, 0, 0);
    store().setDate(enforcement::MacUsageTracker::kDateKey, yesterday);
    tracker().load();
    // Without counting, a roll-over may empty the totals in memory but must leave the stored day
    // and seconds alone; the last two checks hold it to that.
    tracker().rollOverIfNewDay();
    EXPECT_TRUE(tracker().usageToday().isEmpty());
    EXPECT_EQ(store().dateForKey(enforcement::MacUsageTracker::kDateKey), yesterday);
    EXPECT_EQ(storedTotals().value(QStringLiteral("org.example.Chat")).toDouble(), 42.5);
}

TEST_F(MacUsageTrackerTest, UndecodableStoredValuesAreKeptAside)
{
    store().setDate(enforcement::MacUsageTracker::kDateKey, local(10, 0, 0));
    // Valid JSON with a value that is no number is refused just like text that is no JSON.
    store().setData(enforcement::MacUsageTracker::kUsageKey, R"({"org.example.Chat":"many"})");
    store().setData(enforcement::MacUsageTracker::kNamesKey, "not json");
    tracker().load();
    EXPECT_TRUE(tracker().usageToday().isEmpty());
    EXPECT_FALSE(store().contains(enforcement::MacUsageTracker::kUsageKey));
    EXPECT_FALSE(store().contains(enforcement::MacUsageTracker::kNamesKey));
    // The rejected value moves to a key with this suffix, so the normal key is free for new
    // totals.
    EXPECT_TRUE(store().contains(enforcement::MacUsageTracker::kUsageKey + QStringLiteral(".corrupt")));
    EXPECT_TRUE(store().contains(enforcement::MacUsageTracker::kNamesKey + QStringLiteral(".corrupt")));
}

// The other process may stamp today's date before this one has rolled its
// own totals over; yesterday's seconds must still not count today.
TEST_F(MacUsageTrackerTest, CountingTrackerStartsTheDayEmptyWhateverTheStoredDaySays)
{
    const QString id = QStringLiteral("org.example.Chat");
    auto& focus = MacFocusSessionSettings::shared();
    MacBlocklistManager::shared().setBlocked(BlocklistApp { id, QStringLiteral("Chat"), QString() }, true);
    // The settings are shared as well; reloading them drops a limit left in memory by an earlier
    // test.
    focus.reloadFromDefaults();
    ASSERT_EQ(focus.setDailyLimitApps({ BlocklistApp { id, QStringLiteral("Chat"), QString() } }), std::nullopt);
    ASSERT_EQ(focus.turnOnDailyLimit(15), std::nullopt);

    Clock::setNow(local(10, 23, 40));
    tracker().start();
    tracker().handleActivation(running(id, QStringLiteral("Chat")));
    // 14 minutes stay just under the limit of 15, so seconds carried over from this day would soon
    // reach it.
    Clock::advance(14 * 60 * 1000);
    tracker().checkpoint();
    EXPECT_FALSE(focus.isDailyLimitReached());

    Clock::setNow(local(11, 0, 0, 30));
    // Today's date is stored while this tracker still holds yesterday's totals. Trusting that date
    // would skip the roll-over and leave 14 min plus the 6 min 31 s since 23:54, which is past the
    // limit.
    store().setDate(enforcement::MacUsageTracker::kDateKey, local(11, 0, 0));
    Clock::advance(1000);
    EXPECT_DOUBLE_EQ(UsageSource::secondsIncludingLivePeriod(id, Clock::now()), 0.0);
    EXPECT_FALSE(focus.isDailyLimitReached());
    // The day now comes from the clock, and the emptied totals have been written back under the
    // new date.
    EXPECT_EQ(tracker().day(), QDate(2026, 3, 11));
    EXPECT_TRUE(storedTotals().isEmpty());
    EXPECT_EQ(store().dateForKey(enforcement::MacUsageTracker::kDateKey), local(11, 0, 0));

    // The period running across midnight counts from the roll-over on.
    Clock::advance(4000);
    // The roll-over took place at 0:00:31, so only the 4 s after it count, not the time since
    // midnight or since 23:54.
    tracker().checkpoint();
    EXPECT_DOUBLE_EQ(tracker().usageToday().value(id), 4.0);
    EXPECT_FALSE(tracker().bundleNames().isEmpty()) << "names survive the change of day";
}

} // namespace
