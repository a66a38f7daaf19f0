// The pure rules of the home screen and the milestone track: the streak
// count, the next-house line, the note and the track's fill and layout.
#include "ui/home/MilestoneTrackModel.h"
#include "ui/home/StreakRules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Fixed and in UTC, so adding seconds never crosses a daylight saving change.
const QDateTime kNow(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

// A negative number of seconds puts the start after kNow.
User userStartedSecondsAgo(qint64 seconds, std::optional<qint64> floor = std::nullopt)
{
    User u;
    u.streakStartDate = kNow.addSecs(-seconds);
    u.houseFloorDay = floor;
    return u;
}

// Whole days are rounded down before the floor is added: 86,340 seconds with floor 7 is 0 + 7 = 7.
// A start in the future counts as 0 days, so floor 30 still gives 30, and a negative floor adds
// nothing.
TEST(HomeRulesTest, StreakCountsWholeDaysFromTheStartInstantPlusTheFloor)
{
    struct Case {
        qint64 secondsAgo;
        std::optional<qint64> floor;
        int days;
    } cases[] = {
        { 86'399, {}, 0 },
        { 86'400, {}, 1 },
        { 2 * 86'400, {}, 2 },
        { -3600, {}, 0 }, // a start in the future
        { 0, 7, 7 },
        { 86'340, 7, 7 },
        { 86'400, 0, 1 },
        { 86'400, -4, 1 },
        { -86'400 * 3, 30, 30 },
    };
    // In a failure message, -99 stands for a case without a floor.
    for (const auto& c : cases)
        EXPECT_EQ(streakrules::streakDays(userStartedSecondsAgo(c.secondsAgo, c.floor), kNow), c.days)
            << c.secondsAgo << " s ago, floor " << c.floor.value_or(-99);
    EXPECT_EQ(streakrules::streakDays(std::nullopt, kNow), 0);
}

// The thresholds are 7, 30, 60 and 90. A day that reaches one counts towards the next, so day 7
// gives 30 - 7 = 23, and a negative count reads like day 0.
TEST(HomeRulesTest, NextHouseLineCountsDownToEachThreshold)
{
    struct Case {
        int days;
        const char* text;
    } cases[] = {
        { 0, "7 days to your next house" },
        { 6, "1 day to your next house" },
        { 7, "23 days to your next house" },
        { 29, "1 day to your next house" },
        { 59, "1 day to your next house" },
        { 89, "1 day to your next house" },
        { 90, "every house is yours" },
        { 365, "every house is yours" },
        { -5, "7 days to your next house" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(streakrules::nextHouseText(c.days), QString::fromUtf8(c.text)) << c.days;
    EXPECT_EQ(streakrules::daysToNextHouse(90), 0);
}

// The quotation marks are added after trimming, so a blank note must give an empty string and not
// an empty pair of marks.
TEST(HomeRulesTest, QuoteIsTrimmedAndBlankNotesShowNothing)
{
    EXPECT_EQ(streakrules::quoteText(QStringLiteral("  For my kids\n")), QStringLiteral("“For my kids”"));
    EXPECT_EQ(streakrules::quoteText(QStringLiteral("   \n\t ")), QString());
    EXPECT_EQ(streakrules::quoteText(std::nullopt), QString());
}

// Each of the four gaps between nodes is a quarter of the track, however many days it spans. Day
// 45 is past two gaps and 15 of 30 days into the third: (2 + 0.5) / 4 = 0.625. Values outside 0 to
// 90 stay at the ends.
TEST(HomeRulesTest, TrackFillReachesEachNodeOnItsDay)
{
    struct Case {
        int days;
        double progress;
    } cases[] = { { -3, 0 }, { 0, 0 }, { 7, 0.25 }, { 45, 0.625 }, { 89, (3 + 29.0 / 30) / 4 }, { 90, 1 }, { 120, 1 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MilestoneTrackModel::progress(c.days), c.progress) << c.days;
}

TEST(HomeRulesTest, NodesSpreadEvenlyAndStackWhenTheTrackIsNarrowerThanANode)
{
    // The line is one node width shorter than the track: 448 - 48 = 400. Five nodes then stand 100
    // apart, and the last one, at 400, ends exactly at the track's edge.
    EXPECT_DOUBLE_EQ(MilestoneTrackModel::lineLength(448, 48), 400);
    EXPECT_DOUBLE_EQ(MilestoneTrackModel::nodeX(0, 448, 48), 0);
    EXPECT_DOUBLE_EQ(MilestoneTrackModel::nodeX(2, 448, 48), 200);
    EXPECT_DOUBLE_EQ(MilestoneTrackModel::nodeX(4, 448, 48), 400);
    // Here 30 - 48 would be negative; the length stops at 0 and all nodes share one place.
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(MilestoneTrackModel::nodeX(i, 30, 48), 0) << i;
    EXPECT_DOUBLE_EQ(MilestoneTrackModel::lineLength(30, 48), 0);
}

TEST(HomeRulesTest, OnlyLockedPhasesOpenAPreviewWithTheirDaysLeft)
{
    MilestoneTrackModel track;
    track.setDetailed(true);
    track.setStreakDays(29);
    // Created after the first setStreakDays, so that call is not in the count checked below.
    QSignalSpy previews(&track, &MilestoneTrackModel::previewChanged);

    track.openPreview(7); // reached: no preview
    EXPECT_FALSE(track.previewOpen());
    track.openPreview(30);
    ASSERT_TRUE(track.previewOpen());
    EXPECT_EQ(track.previewTitle(), QStringLiteral("Unlocks at day 30"));
    EXPECT_EQ(track.previewBadge(), QStringLiteral("Day 30"));
    EXPECT_EQ(track.previewRemaining(), QStringLiteral("1 day to go — keep your streak alive to reveal this house."));
    // An open preview follows the streak: 30 - 20 leaves 10 days.
    track.setStreakDays(20);
    EXPECT_TRUE(track.previewRemaining().startsWith(QStringLiteral("10 days to go")));
    track.closePreview();
    EXPECT_FALSE(track.previewOpen());
    // One signal each for opening day 30, the streak change while open, and closing. The refused
    // day 7 sends none.
    EXPECT_EQ(previews.count(), 3);

    // The streak is 20 by now, so index 1 (day 7) is reached and index 2 (day 30) is locked.
    const QVariantList phases = track.phasesList();
    ASSERT_EQ(phases.size(), 5);
    EXPECT_TRUE(phases.at(1).toMap().value("reached").toBool());
    EXPECT_FALSE(phases.at(2).toMap().value("reached").toBool());
    EXPECT_EQ(phases.at(2).toMap().value("title").toString(), QStringLiteral("Day 30"));
    EXPECT_EQ(phases.at(2).toMap().value("tooltip").toString(), QStringLiteral("Unlocks at day 30"));
    track.setDetailed(false);
    // The list is fetched again because the one above was built while detailed titles were on.
    EXPECT_EQ(track.phasesList().at(2).toMap().value("title").toString(), QStringLiteral("30"));
    // A negative streak counts as none: every phase but the first is locked.
    track.setStreakDays(-4);
    EXPECT_TRUE(track.phasesList().at(0).toMap().value("reached").toBool());
    EXPECT_FALSE(track.phasesList().at(1).toMap().value("reached").toBool());
}

} // namespace
