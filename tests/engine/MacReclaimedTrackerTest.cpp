/*
 * Checks how connected time is added up for the current day and moved into a per-day history.
 * Sessions run from startSession() to endSession() under a settable clock, and results are read
 * from the defaults. The tracker is a shared object that outlives each test, so SetUp fixes the
 * zone and time, ends any running session and only then loads.
 */
#include "engine/MacReclaimedTracker.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <ctime>

using platform::Clock;
using platform::UserDefaults;

namespace {

class MacReclaimedTrackerTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Day borders and day keys depend on the local zone, and tzset() makes the C library take
        // up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        at(10, 0);
        tracker().endSession(); // no session from an earlier test survives
        tracker().load();
    }
    static void at(int h, int m, int dayOffset = 0)
    {
        Clock::setNow(QDateTime(QDate(2026, 6, 1).addDays(dayOffset), QTime(h, m)));
    }
    static MacReclaimedTracker& tracker() { return MacReclaimedTracker::shared(); }
    static double stored() { return UserDefaults::standard().doubleForKey(MacReclaimedTracker::kSecondsKey); }
};

TEST_F(MacReclaimedTrackerTest, CountsConnectedTimeOfTheDay)
{
    tracker().startSession();
    at(10, 30);
    tracker().endSession();
    EXPECT_EQ(stored(), 1800);
    EXPECT_FALSE(tracker().sessionStart());
    tracker().endSession(); // nothing running: nothing written
    EXPECT_EQ(stored(), 1800);
}

TEST_F(MacReclaimedTrackerTest, ASessionAcrossMidnightIsSplitIntoTheOldDay)
{
    at(23, 50);
    tracker().load();
    tracker().startSession();
    at(0, 20, 1);
    tracker().endSession();
    // The whole 30 minutes from 23:50 to 00:20 go to the day the session began; the new day starts
    // at zero.
    EXPECT_EQ(
        tracker().readHistory().value(MacReclaimedTracker::reclaimedDayKey(QDateTime(QDate(2026, 6, 1), QTime(0, 0)))),
        1800);
    EXPECT_EQ(stored(), 0);
}

TEST_F(MacReclaimedTrackerTest, ASecondConnectCountsTheRunningPeriod)
{
    tracker().startSession();
    at(10, 10);
    tracker().startSession();
    at(10, 20);
    tracker().endSession();
    // Both parts count, 10:00 to 10:10 and 10:10 to 10:20, so a second start loses nothing.
    EXPECT_EQ(stored(), 1200);
}

TEST_F(MacReclaimedTrackerTest, ANewDaysLoadClosesTheSavedDayAndHistoryIsTrimmed)
{
    UserDefaults::standard().setDouble(MacReclaimedTracker::kSecondsKey, 900);
    // None of these three survives: the epoch day, a key that is no number, and a day 26 days
    // before the load. The 900 s saved for 1 June are all that is left.
    QHash<QString, double> history { { "0", 5 }, { "junk", 5 },
        { MacReclaimedTracker::reclaimedDayKey(QDateTime(QDate(2026, 5, 7), QTime(0, 0))), 7 } };
    UserDefaults::standard().setDoubleMap(MacReclaimedTracker::kHistoryKey, history);
    at(9, 0, 1);
    tracker().load();
    const auto h = tracker().readHistory();
    EXPECT_EQ(h.size(), 1);
    EXPECT_EQ(h.value(MacReclaimedTracker::reclaimedDayKey(QDateTime(QDate(2026, 6, 1), QTime(0, 0)))), 900);
    EXPECT_EQ(tracker().secondsToday(), 0);
}

TEST_F(MacReclaimedTrackerTest, AClockSetBackNeverStoresANegativeDay)
{
    tracker().startSession();
    at(9, 0);
    tracker().endSession();
    // The difference would be minus 3600 s; zero is stored instead.
    EXPECT_EQ(stored(), 0);
    tracker().recordDay(QDateTime(QDate(2026, 5, 31), QTime(0, 0)), -50);
    EXPECT_EQ(
        tracker().readHistory().value(MacReclaimedTracker::reclaimedDayKey(QDateTime(QDate(2026, 5, 31), QTime(0, 0)))),
        0);
}

TEST_F(MacReclaimedTrackerTest, DayKeyIsTheDayStartInWholeSeconds)
{
    EXPECT_EQ(MacReclaimedTracker::reclaimedDayKey(QDateTime(QDate(1970, 1, 2), QTime(13, 5))), "86400");
}

} // namespace
