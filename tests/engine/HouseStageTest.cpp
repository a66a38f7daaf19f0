/*
 * Checks how a count of days picks a house picture, a fallback floor and a stage number, with both
 * sides of each threshold in the table.
 */
#include "engine/HouseStage.h"

#include <gtest/gtest.h>

namespace {

TEST(HouseStageTest, DaysGivePictureFloorAndStage)
{
    // The floor is the threshold below the one reached: 30 days give house_30, floor 7 and stage
    // 2. Negative days count as zero.
    const struct {
        int days;
        const char* name;
        int floor;
        int stage;
    } cases[] = {
        { -3, "house_0", 0, 0 },
        { 0, "house_0", 0, 0 },
        { 6, "house_0", 0, 0 },
        { 7, "house_7", 0, 1 },
        { 29, "house_7", 0, 1 },
        { 30, "house_30", 7, 2 },
        { 59, "house_30", 7, 2 },
        { 60, "house_60", 30, 3 },
        { 89, "house_60", 30, 3 },
        { 90, "house_90", 60, 4 },
        { 400, "house_90", 60, 4 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(houseImageName(c.days), QLatin1String(c.name)) << c.days;
        EXPECT_EQ(fallbackHouseFloorDay(c.days), c.floor) << c.days;
        EXPECT_EQ(houseStage(houseImageName(c.days)), c.stage) << c.days;
    }
    // Only the exact plain names count; a winter picture is stage 0.
    EXPECT_EQ(houseStage("house_30_snow"), 0);
    // The match is case-sensitive.
    EXPECT_EQ(houseStage("House_30"), 0);
    EXPECT_EQ(houseStage(""), 0);
}

} // namespace
