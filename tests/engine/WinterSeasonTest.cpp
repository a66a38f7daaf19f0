/*
 * Checks the holiday date range, the choice of snowy image names, and how a passed or stored
 * winter switch affects them.
 */
#include "engine/WinterSeason.h"

#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

namespace {

class WinterSeasonTest : public testsupport::IsolatedHome { };

TEST_F(WinterSeasonTest, SeasonSwitchAndSnowyNames)
{
    // Both ends are inclusive, 25 November to 15 January, and the range runs across the new year,
    // so a plain "start <= day <= end" within one year would not do.
    EXPECT_TRUE(isHolidaySeason(QDate(2026, 11, 25)));
    EXPECT_FALSE(isHolidaySeason(QDate(2026, 11, 24)));
    EXPECT_TRUE(isHolidaySeason(QDate(2027, 1, 15)));
    EXPECT_FALSE(isHolidaySeason(QDate(2027, 1, 16)));
    EXPECT_TRUE(isHolidaySeason(QDate(2026, 12, 31)));
    EXPECT_TRUE(isHolidaySeason(QDate(2027, 1, 1)));

    const QDateTime december(QDate(2026, 12, 16), QTime(12, 0));
    const QDateTime july(QDate(2026, 7, 1), QTime(12, 0));
    EXPECT_EQ(seasonalHouseImageName("house_7", std::nullopt, december), "house_7_snow");
    EXPECT_EQ(seasonalHouseImageName("house_7", false, december), "house_7");
    // Switching the theme on does not bring snow outside the season.
    EXPECT_EQ(seasonalHouseImageName("house_7", true, july), "house_7");
    EXPECT_EQ(seasonalHouseImageName("house_7_snow", true, december), "house_7_snow");
    EXPECT_EQ(seasonalHouseImageName("ScreenLock3D", true, december), "ScreenLock3D");
    // The stored switch counts only when it is a Boolean.
    platform::UserDefaults::standard().setBool(kWinterThemeKey, false);
    EXPECT_FALSE(isWinterThemeActive(std::nullopt, december));
    platform::UserDefaults::standard().setInteger(kWinterThemeKey, 0);
    // The integer 0 is not taken as "off"; it counts as no stored choice, which leaves the theme
    // on in December.
    EXPECT_TRUE(isWinterThemeActive(std::nullopt, december));
}

} // namespace
