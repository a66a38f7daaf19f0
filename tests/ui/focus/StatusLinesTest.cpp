/*
 * Checks the one-line status texts shown for app blocking and for adult sites. The app tests put
 * real engine, blocklist and schedule state in place through the fixture, then read the line at
 * the fixture's own time. The adult-site tests need no fixture: they fill in a state by hand and
 * pass the time as an argument, so the text depends on those two inputs alone.
 */
#include "ui/focus/StatusLines.h"

#include "FocusFixture.h"

#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/UserDefaults.h"

using statuslines::AdultSitesState;
using statuslines::StatusLine;

namespace {

class StatusLinesTest : public FocusFixture {
protected:
    // Computed afresh on each call, so a test can change the state or advance the clock and read
    // the line again.
    StatusLine line() const { return statuslines::appBlockingLine(m_now); }
};

TEST_F(StatusLinesTest, NothingBlockingOffersTheCooldownWithShortMinutes)
{
    EXPECT_EQ(line(), (StatusLine { "Block the apps you pick · 15 min cooldown", false }));
    // 86400 seconds is 24 hours. Hours stay written out, while the 15 minutes above are shortened
    // to "min".
    platform::UserDefaults::standard().setInteger(MacFocusSessionSettings::kAppDurationKey, 86400);
    MacFocusSessionSettings::shared().reloadFromDefaults();
    EXPECT_EQ(line().text, QStringLiteral("Block the apps you pick · 24 hours cooldown"));
}

TEST_F(StatusLinesTest, ManualBlockingReadsUntilTurnedOffEvenBesideAQuickBlock)
{
    storeBlocklist({ kFirefox });
    // The start calls give a false value on success, so ASSERT_FALSE here means that blocking did
    // begin.
    ASSERT_FALSE(engine().turnOnAppBlocking());
    // This block has an end 30 minutes away, yet no countdown may appear, because manual blocking
    // outlasts it.
    ASSERT_FALSE(engine().startQuickBlock(30, { kMaps }, {}));
    EXPECT_EQ(line(), (StatusLine { "On · until turned off", true }));
}

TEST_F(StatusLinesTest, CooldownAloneCountsDown)
{
    // Nothing is turned on in this test; the 600 seconds of cooldown alone keep the listed app
    // blocked.
    setBlockingCooldownEnd(m_now.addSecs(600));
    storeBlocklist({ kFirefox });
    EXPECT_EQ(line(), (StatusLine { "Stays blocked · 10m left", true }));
}

TEST_F(StatusLinesTest, ReachedLimitAloneIsMidnightAndWithAQuickBlockTheEnd)
{
    reachDailyLimit({ kSteam });
    EXPECT_EQ(line(), (StatusLine { "Blocked until midnight", true }));
    // Counted from 12:00, the quick block ends at 12:10 and midnight is 12 hours off, so the later
    // end gives 12h, not 10m.
    ASSERT_FALSE(engine().startQuickBlock(10, { kMaps }, {}));
    // The block ends before midnight; the engine's end is the limit's midnight.
    EXPECT_EQ(line(), (StatusLine { "On · 12h left", true }));
}

TEST_F(StatusLinesTest, RunningScheduleNamesItsEndAndAQuickBlockCountsUp)
{
    // Day 3 is Wednesday, the weekday of the frozen clock, and 12:00 lies between 9 and 17, so the
    // schedule is running.
    storeSchedules({ schedule("Work", 9, 17, { 3 }, { kFirefox }) });
    EXPECT_EQ(line(), (StatusLine { "Apps are blocked until the schedule ends at 5:00 PM.", true }));
    // An end hour before the start hour runs past midnight. The end then falls on another day, and
    // the text must add the date.
    storeSchedules({ schedule("Night", 9, 2, { 3, 4 }, { kFirefox }) });
    EXPECT_EQ(line().text, QStringLiteral("Apps are blocked until the schedule ends at Mar 5, 2:00 AM."));

    // The running schedule has to go first, or its end would still decide the line instead of the
    // quick block.
    storeSchedules({});
    ASSERT_FALSE(engine().startQuickBlock(10, { kMaps }, {}));
    EXPECT_EQ(line(), (StatusLine { "On · 10m left", true }));
    // 30 seconds left still read as a minute, never less.
    advance(570);
    EXPECT_EQ(line(), (StatusLine { "On · 1m left", true }));
}

struct AdultCase {
    const char* name;
    AdultSitesState state;
    // A negative value is a wait that has already ended, as in rows 5 to 7.
    qint64 waitSeconds; // disableUnlocksAt relative to now; 0 for none
    StatusLine expected;
};

TEST(AdultSitesLineTest, EveryRowOfTheTable)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    // Builds a state without an unlock time; the loop below adds it. The cooldown label is set for
    // every row but shows only in rows 8 and 12, where no wait is involved.
    auto s = [](bool on, bool canComplete, bool active, bool resolved, bool dev = false,
                 std::optional<QString> health = std::nullopt) {
        AdultSitesState st;
        st.protectionOn = on;
        st.canCompleteDisable = canComplete;
        st.filterActive = active;
        st.filterResolved = resolved;
        st.developmentRun = dev;
        st.healthTitle = std::move(health);
        st.protectionCooldownLabel = QStringLiteral("24 hours");
        return st;
    };
    const QString health = QStringLiteral("Not blocked. The website filter is turned off.");
    // An unresolved filter reads as "Checking", never as "Not blocked", even though filterActive
    // is false in those rows too. The last flag is true just in the rows where protection is on
    // and the filter is known not to work.
    const QList<AdultCase> cases {
        { "1 wait, filter works", s(true, false, true, true), 3600, { "Stays blocked · 1h left", true, false } },
        { "2 wait, unresolved", s(true, false, false, false), 3600,
            { "Checking network filter · wait running · 1h left", false, false } },
        { "3 wait, dev run", s(true, false, false, true, true, health), 3600,
            { health + " Wait running · 1h left", true, true } },
        { "3 wait, dev run, no title", s(true, false, false, true, true), 3600,
            { "Not blocked. Wait running · 1h left", true, true } },
        { "4 wait, not running", s(true, false, false, true), 3600,
            { "Not blocked right now · wait still running · 1h left", true, true } },
        { "5 wait over, filter works", s(true, true, true, true), -60, { "On · ready to turn off", true, false } },
        { "6 wait over, not running", s(true, true, false, true), -60,
            { "Not blocked right now · wait ended (turning off still resets days clean)", true, true } },
        { "7 wait over, unresolved", s(true, true, false, false), -60,
            { "Checking whether Linux allowed Quorvanel to block websites.", false, false } },
        { "8 on, filter works", s(true, false, true, true), 0,
            { "Blocked in every browser · 24 hours cooldown", false, false } },
        { "9 on, unresolved", s(true, false, false, false), 0,
            { "Checking whether Linux allowed Quorvanel to block websites.", false, false } },
        { "10 on, not running", s(true, false, false, true), 0, { "Not blocked right now", true, true } },
        { "11 on, dev run", s(true, false, false, true, true, health), 0, { health, true, true } },
        { "12 off", s(false, false, false, true), 0,
            { "Blocks adult sites in every browser · 24 hours cooldown", false, false } },
    };
    // Taken by value because the table is const and the loop writes the unlock time into its copy.
    for (auto c : cases) {
        if (c.waitSeconds != 0)
            c.state.disableUnlocksAt = now.addSecs(c.waitSeconds);
        EXPECT_EQ(statuslines::adultSitesLine(c.state, now), c.expected) << c.name;
    }
}

TEST(AdultSitesLineTest, ShortMinutesInTheProtectionLabel)
{
    // With only the label set, the state reads like row 12, protection off.
    AdultSitesState st;
    st.protectionCooldownLabel = QStringLiteral("15 minutes");
    // The real clock does no harm here, since the expected text holds no time left.
    EXPECT_EQ(statuslines::adultSitesLine(st, QDateTime::currentDateTime()).text,
        QStringLiteral("Blocks adult sites in every browser · 15 min cooldown"));
}

} // namespace
