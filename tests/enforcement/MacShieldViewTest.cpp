/*
 * Checks the words and timing a shield shows: its status line, its title, the clock that moves the
 * countdown on, and the day count and reason cached in the user defaults. A test sets the clock,
 * starts a block on the shared engine where it needs one, then asks a shield for its text, either
 * for a moment passed in or for what it shows live. The engine, managers and defaults are shared
 * by the whole process, so the fixture reloads them from a fresh home before each test.
 */
#include "enforcement/MacShieldView.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using platform::Clock;
using platform::UserDefaults;

namespace {

class MacShieldViewTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Zone and locale are pinned because the expected texts hold clock times such as 12:00 AM,
        // which would otherwise follow the machine. tzset makes the C library take up the new TZ.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A whole second, so that block ends fall on whole seconds too and the millisecond sums
        // below come out exact.
        Clock::setNow(QDateTime(QDate(2026, 6, 3), QTime(9, 0)));
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    static enforcement::MacShieldView view(const QString& subtitle = QStringLiteral("is on your Quorvanel blocklist"))
    {
        // The shield is a QObject and cannot be copied; returning it unnamed builds it directly in
        // the caller's variable.
        return enforcement::MacShieldView("Firefox", {}, subtitle, {});
    }
};

TEST_F(MacShieldViewTest, StatusLineCountsDownAQuickBlock)
{
    const BlocklistApp app { "org.mozilla.firefox", "Firefox", "/f.desktop" };
    // A false result means the block started; a true one carries the refusal.
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { app }, {}));
    const QDateTime end = *MacProtectionEngine::shared().quickBlockEndDate();
    // Hours appear only once there is one: 3723 s is 3600 + 2 × 60 + 3, so 1:02:03, while 90 s
    // stays 1:30.
    const struct {
        qint64 before;
        const char* text;
    } cases[] = {
        { 90, "Locked · 1:30 left" },
        { 3723, "Locked · 1:02:03 left" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(view().statusLine(end.addSecs(-c.before)), c.text);
    // The quick block still has 90 s to run here, yet the daily-limit subtitle decides the text.
    EXPECT_EQ(view("reached its daily limit · unlocks at midnight").statusLine(end.addSecs(-90)),
        "Daily limit reached · unlocks at 12:00 AM");
}

// Two quick blocks that end apart: each stopped app counts down its own.
TEST_F(MacShieldViewTest, StatusLineCountsDownTheShownAppsOwnBlock)
{
    const BlocklistApp shortApp { "org.example.Short", "Short", "/s.desktop" };
    const BlocklistApp longApp { "org.example.Long", "Long", "/l.desktop" };
    // With the clock at 9:00 the blocks end at 9:03 and 9:01. An app in neither of them gets the
    // later end, 3:00.
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(3, { longApp }, {}));
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(1, { shortApp }, {}));
    enforcement::MacShieldView shield("Short", {}, "is on your Quorvanel blocklist", {});
    const struct {
        QString name, id;
        const char* text;
    } cases[] = {
        { "Short", shortApp.id, "Locked · 1:00 left" }, { "Long", longApp.id, "Locked · 3:00 left" },
        { "Unknown", "org.example.Other", "Locked · 3:00 left" }, // all app blocking
    };
    for (const auto& c : cases) {
        // One shield is reused, so a countdown or title kept from the previous app would fail the
        // next case.
        shield.showApp(c.name, {}, "is on your Quorvanel blocklist", c.id);
        EXPECT_EQ(shield.statusLine(Clock::now()), c.text) << c.name.toStdString();
        EXPECT_EQ(shield.titleText(), c.name + " is blocked");
    }
}

// The shield's one clock wakes just after each whole second of the
// countdown and announces each new second once.
TEST_F(MacShieldViewTest, ClockMovesThePillOnAtEachSecondOfTheCountdown)
{
    const BlocklistApp app { "org.mozilla.firefox", "Firefox", "/f.desktop" };
    ASSERT_FALSE(MacProtectionEngine::shared().startQuickBlock(30, { app }, {}));
    const QDateTime end = *MacProtectionEngine::shared().quickBlockEndDate();
    const auto shield = view();
    // The pill rounds down, so 1:30 holds until exactly 90000 ms remain and turns 1:29 one
    // millisecond later. From 90300 ms that is 300 + 1 = 301, and from 90999 ms it is 999 + 1 =
    // 1000.
    const struct {
        qint64 msBeforeEnd;
        int wake;
    } cases[] = { { 90300, 301 }, { 90000, 1 }, { 90999, 1000 } };
    for (const auto& c : cases)
        EXPECT_EQ(shield.msUntilNextChange(end.addMSecs(-c.msBeforeEnd)), c.wake) << c.msBeforeEnd;
    // With nothing counted down, the wall clock's next second.
    EXPECT_EQ(shield.msUntilNextChange(end.addSecs(5).addMSecs(250)), 750);

    // The clock stands 300 ms before a whole second of the countdown, so after each 1000 ms step
    // the next wake is again 301 ms away. The 400 ms wait below outlasts that wake, which must
    // pass without a second tick.
    Clock::setNow(end.addMSecs(-90300));
    enforcement::MacShieldView live("Firefox", {}, "is on your Quorvanel blocklist", {});
    QSignalSpy ticks(&live, &enforcement::MacShieldView::tick);
    EXPECT_EQ(live.shownStatusLine(), "Locked · 1:30 left");
    for (const char* text : { "Locked · 1:29 left", "Locked · 1:28 left", "Locked · 1:27 left" }) {
        const int before = int(ticks.count());
        Clock::advance(1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() > before; }, 1500)) << text;
        EXPECT_EQ(live.shownStatusLine(), text);
        // Nothing more to say until the next second.
        QTest::qWait(400);
        EXPECT_EQ(ticks.count(), before + 1) << text;
    }
}

TEST_F(MacShieldViewTest, StatusLineForManualBlockingAndNothing)
{
    EXPECT_EQ(view().statusLine(Clock::now()), "Protected by Quorvanel");
    MacBlocklistManager::shared().load();
    MacBlocklistManager::shared().setBlocked({ "org.mozilla.firefox", "Firefox", "/f.desktop" }, true);
    // Manual blocking has no end date, so there is nothing to count down.
    ASSERT_FALSE(MacProtectionEngine::shared().turnOnAppBlocking());
    EXPECT_EQ(view().statusLine(Clock::now()), "Active block · until turned off");
}

TEST_F(MacShieldViewTest, CachesShownDaysAndTheTrimmedReason)
{
    // Negative days are stored as 0, and white space around the reason is cut before it is stored.
    enforcement::MacShieldView::cacheShieldInfo(-3, QStringLiteral("  stay present \n"));
    EXPECT_EQ(UserDefaults::standard().integerForKey(enforcement::MacShieldView::kShownDaysKey), 0);
    EXPECT_EQ(view().daysText(), "0 days clean");
    EXPECT_EQ(enforcement::MacShieldView::cachedPersonalWhy(), QStringLiteral("stay present"));
    enforcement::MacShieldView::cacheShieldInfo(1, std::nullopt);
    EXPECT_EQ(view().daysText(), "1 day clean");
    // An empty cached reason hides the reason even when the profile has one.
    UserDefaults::standard().setString(enforcement::MacShieldView::kLocalReasonKey, "profile reason");
    enforcement::MacShieldView::cacheShieldInfo(std::nullopt, QString());
    EXPECT_FALSE(enforcement::MacShieldView::cachedPersonalWhy());
    // Only a missing key falls back to the profile's reason; a key that is present but empty does
    // not.
    UserDefaults::standard().removeObject(enforcement::MacShieldView::kPersonalWhyKey);
    EXPECT_EQ(enforcement::MacShieldView::cachedPersonalWhy(), QStringLiteral("profile reason"));
}

} // namespace
