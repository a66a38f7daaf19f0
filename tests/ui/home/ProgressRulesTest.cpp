// The progress screen's rules: which processes are listed, the bars and
// times, the side margin, and the calendar's grid, marks and paging.
#include "engine/AppIdentities.h"
#include "platform/Clock.h"
#include "ui/home/ProgressCalendarModel.h"
#include "ui/home/ProgressViewModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Mark = ProgressCalendarModel::Mark;

// An entry is hidden by its id, by a prefix of its id or by its name: org.example.other is caught
// by the name Finder alone, and the capitals in COM.Apple.CoreServices.UIAgent do not save it.
// com.apple.Safari stays listed, so com.apple alone must not become a hidden prefix.
TEST(ProgressRulesTest, SystemProcessesAreHiddenByIdentityNameOrPrefix)
{
    struct Case {
        const char* id;
        const char* name;
        bool hidden;
    } cases[] = {
        { "com.apple.finder", "Finder", true },
        { "com.apple.dock", "Dock", true },
        { "com.trevanholt.Quorvanel", "Quorvanel", true },
        { "org.example.other", "Finder", true },
        { "COM.Apple.CoreServices.UIAgent", "Agent", true },
        { "org.gnome.Nautilus", "Files", true },
        { "org.kde.dolphin", "Dolphin", true },
        { "org.gnome.Shell", "GNOME Shell", true },
        { "org.kde.plasmashell", "Plasma", true },
        { "gnome-control-center", "Settings", true },
        { "org.mozilla.firefox", "Firefox", false },
        { "steam", "Steam", false },
        { "com.apple.Safari", "Safari", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(appidentities::isSystemProcess(QString::fromUtf8(c.id), QString::fromUtf8(c.name)), c.hidden) << c.id;
}

// The filter has to run before the cut to three and before the bars are scaled. Finder has the
// most seconds but is dropped, so Firefox sets the full bar, and Maps and Chat fall off the end.
TEST(ProgressRulesTest, RowsKeepTheThreeLongestAfterTheFilterWithBarsByRatio)
{
    using E = ProgressViewModel::UsageEntry;
    const QList<E> five { { "com.apple.finder", "Finder", 9000 }, { "firefox", "Firefox", 3600 },
        { "steam", "Steam", 900 }, { "discord", "Discord", 600 }, { "maps", "Maps", 300 }, { "chat", "Chat", 100 } };
    const auto rows = ProgressViewModel::topUsageRows(five, { QStringLiteral("steam") });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).bundleID, QStringLiteral("firefox"));
    EXPECT_DOUBLE_EQ(rows.at(0).ratio, 1.0);
    // Steam's 900 s against Firefox's 3600 s gives 0.25; measured against the hidden Finder's 9000
    // s it would be 0.1.
    EXPECT_DOUBLE_EQ(rows.at(1).ratio, 0.25);
    EXPECT_TRUE(rows.at(1).isBlocked);
    EXPECT_FALSE(rows.at(0).isBlocked);
    EXPECT_EQ(rows.at(2).bundleID, QStringLiteral("discord"));

    // Blocklist membership is exact, case included.
    EXPECT_FALSE(
        ProgressViewModel::topUsageRows({ { "Steam", "Steam", 50 } }, { QStringLiteral("steam") }).first().isBlocked);
    // When the filter leaves nothing there is no longest entry to divide by, and the list comes
    // back empty.
    EXPECT_TRUE(ProgressViewModel::topUsageRows({ { "com.apple.dock", "Dock", 50 } }, {}).isEmpty());
}

// Seconds are cut, not rounded: 7559.9 s is 2 h 5 min 59.9 s and still reads 2h 5m. Below an hour
// the hours part is left out, while a full hour keeps its 0m.
TEST(ProgressRulesTest, TimesShowWholeMinutesNeverRoundedUp)
{
    struct Case {
        double seconds;
        const char* text;
    } cases[]
        = { { 45, "0m" }, { 59, "0m" }, { 3599, "59m" }, { 3600, "1h 0m" }, { 7500, "2h 5m" }, { 7559.9, "2h 5m" } };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressViewModel::usageTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ProgressRulesTest, SideMarginGrowsFrom900To1600)
{
    EXPECT_DOUBLE_EQ(ProgressViewModel::horizontalMargin(600), 32);
    EXPECT_DOUBLE_EQ(ProgressViewModel::horizontalMargin(900), 32);
    // The margin is a straight line held at both ends: 1250 lies halfway from 900 to 1600, so it
    // gives 32 + (64 - 32) * 0.5 = 48.
    EXPECT_DOUBLE_EQ(ProgressViewModel::horizontalMargin(1250), 48);
    EXPECT_DOUBLE_EQ(ProgressViewModel::horizontalMargin(2400), 64);
}

// Fixes the time zone and the default locale, as day boundaries, month titles and spoken labels
// depend on them.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tz = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library picks up a changed TZ when tzset() runs, so each change of the variable is
        // followed by it.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        qputenv("TZ", m_tz);
        tzset();
    }
    // Noon is the default hour, which keeps a date well away from midnight when a test does not
    // care about the time.
    static QDateTime local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }
    QByteArray m_tz;
};

TEST_F(CalendarTest, LeadingBlanksFollowTheFirstWeekdayMondayFirst)
{
    // Weekdays count from 1 for Monday to 7 for Sunday, as in QDate, so a month starting on a
    // Sunday gets six blanks.
    for (int dow = 1; dow <= 7; ++dow)
        EXPECT_EQ(ProgressCalendarModel::leadingBlanks(dow), dow - 1) << dow;

    ProgressCalendarModel calendar;
    // February 2027 begins on a Monday and fills exactly four rows.
    calendar.setNow(local(2027, 2, 10));
    // The grid ends with the last day of the month; no blanks are added after it.
    EXPECT_EQ(calendar.dayCells().size(), 28);
    EXPECT_EQ(calendar.dayCells().first(), QDate(2027, 2, 1));
    // March 2026 begins on a Sunday: six blanks, then 31 days.
    calendar.setNow(local(2026, 3, 4));
    EXPECT_EQ(calendar.dayCells().size(), 6 + 31);
    // Index 5 is the last of the six blanks, and 1 March sits at index 6.
    EXPECT_FALSE(calendar.dayCells().at(5).has_value());
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("March 2026"));
}

// Marks go by calendar date, not by elapsed hours. The day a past streak ended is missed even if
// another streak covers the same date, so the missed check must come before the clean one.
TEST_F(CalendarTest, MissedEndDaysWinOverCleanDaysOfOtherStreaks)
{
    const QDate today(2026, 3, 12);
    User user;
    user.streakStartDate = local(2026, 3, 10, 15);
    // The streak began at 15:00, yet the whole of the 10th counts as clean.
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 10), today), Mark::Clean);
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 12), today), Mark::Clean);
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 9), today), Mark::None);

    // A past streak from the 1st to the 5th, and the current one from the 5th.
    user.streakStartDate = local(2026, 3, 5, 9);
    user.pastStreaks = QList<PastStreak> { { "A", local(2026, 3, 1, 8), local(2026, 3, 5, 9), 4, {}, {} } };
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 1), today), Mark::Clean);
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 4), today), Mark::Clean);
    // The old streak ends and the current one starts at the same moment on the 5th; the end wins.
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 5), today), Mark::Missed);
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 3, 6), today), Mark::Clean);

    // Two past streaks meeting on the 8th in February: the 8th is missed.
    user.pastStreaks = QList<PastStreak> { { "B", local(2026, 2, 2), local(2026, 2, 8), 6, {}, {} },
        { "C", local(2026, 2, 8, 13), local(2026, 2, 20), 12, {}, {} } };
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 2, 8), today), Mark::Missed);
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 2, 9), today), Mark::Clean);
    // The 21st lies after the last past streak and before the current one of 5 March, so it has no
    // mark.
    EXPECT_EQ(ProgressCalendarModel::dayMark(user, QDate(2026, 2, 21), today), Mark::None);
    EXPECT_EQ(ProgressCalendarModel::dayMark(std::nullopt, QDate(2026, 3, 6), today), Mark::None);

    EXPECT_EQ(ProgressCalendarModel::accessibilityLabel(QDate(2026, 2, 8), Mark::Missed),
        QStringLiteral("Feb 8, 2026, missed"));
    EXPECT_EQ(ProgressCalendarModel::accessibilityLabel(QDate(2026, 2, 9), Mark::Clean),
        QStringLiteral("Feb 9, 2026, clean"));
    // A day without a mark is read as the bare date, with no trailing comma.
    EXPECT_EQ(
        ProgressCalendarModel::accessibilityLabel(QDate(2026, 2, 21), Mark::None), QStringLiteral("Feb 21, 2026"));
}

// Days must be stepped by date, not by 24 hours: 24 hours after 23:00 on the 28th is 00:00 on the
// 30th, which would skip the 29th.
TEST_F(CalendarTest, DaylightSavingMonthKeepsEveryDayAndItsMark)
{
    // Berlin moves its clocks on 29 March 2026; the streak began the day before.
    ProgressCalendarModel calendar;
    User user;
    user.streakStartDate = local(2026, 3, 28, 23);
    calendar.setUser(user);
    calendar.setNow(local(2026, 3, 30, 1));
    const QVariantList cells = calendar.cells();
    ASSERT_EQ(cells.size(), 6 + 31);
    // Six blanks come first, so day 1 is at index 6 and day n at 5 + n.
    auto cell = [&](int day) { return cells.at(5 + day).toMap(); };
    EXPECT_EQ(cell(29).value("day").toInt(), 29);
    EXPECT_EQ(cell(28).value("mark").toInt(), int(Mark::Clean));
    EXPECT_EQ(cell(29).value("mark").toInt(), int(Mark::Clean));
    EXPECT_EQ(cell(30).value("mark").toInt(), int(Mark::Clean));
    // The running streak has no end, but days after today are flagged as future and stay unmarked.
    EXPECT_TRUE(cell(31).value("future").toBool());
    EXPECT_EQ(cell(31).value("mark").toInt(), int(Mark::None));
    EXPECT_EQ(cell(27).value("mark").toInt(), int(Mark::None));
}

// The offset counts months from the current one and is zero or negative.
TEST_F(CalendarTest, PagingStopsAtTheCurrentMonth)
{
    ProgressCalendarModel calendar;
    calendar.setNow(local(2026, 3, 4));
    QSignalSpy changed(&calendar, &ProgressCalendarModel::changed);
    EXPECT_FALSE(calendar.canShowNext());
    calendar.showNextMonth();
    EXPECT_EQ(calendar.monthOffset(), 0);
    // A refused step must not emit the signal either.
    EXPECT_EQ(changed.count(), 0);
    calendar.showPreviousMonth();
    calendar.showPreviousMonth();
    calendar.showPreviousMonth();
    // Three steps back from March 2026 cross into the previous year.
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("December 2025"));
    EXPECT_TRUE(calendar.canShowNext());
    calendar.showNextMonth();
    EXPECT_EQ(calendar.monthOffset(), -2);
    // From -2, two of these three calls reach 0 and the third has no effect.
    calendar.showNextMonth();
    calendar.showNextMonth();
    calendar.showNextMonth();
    EXPECT_EQ(calendar.monthOffset(), 0);
}

} // namespace
