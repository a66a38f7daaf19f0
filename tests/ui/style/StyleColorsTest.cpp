#include "ui/style/StyleColors.h"

#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

using namespace stylecolors;

namespace {

class StyleColorsTest : public testsupport::IsolatedHome
{
};

TEST_F(StyleColorsTest, HexRule)
{
    const struct {
        const char* text;
        QColor expected;
    } cases[] = {
        { "F4B48C", QColor(0xF4, 0xB4, 0x8C, 255) },
        { "#0B0D1F", QColor(0x0B, 0x0D, 0x1F, 255) },
        { "80FF0000", QColor(0xFF, 0, 0, 0x80) },
        { "  ##abc123!! ", QColor(0xAB, 0xC1, 0x23, 255) },
        { "FFF", QColor(0, 0, 0, 255) },
        { "", QColor(0, 0, 0, 255) },
        { "GGGGGG", QColor(0, 0, 0, 255) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorFromHex(c.text), c.expected) << c.text;
    EXPECT_NE(macPeach(), macAccent());
}

TEST_F(StyleColorsTest, HouseStagesAndTheWinterSeason)
{
    const struct {
        int days;
        const char* name;
    } stages[] = { { 0, "house_0" }, { 6, "house_0" }, { 7, "house_7" }, { 29, "house_7" }, { 30, "house_30" },
        { 60, "house_60" }, { 89, "house_60" }, { 90, "house_90" }, { 400, "house_90" } };
    for (const auto& s : stages)
        EXPECT_EQ(houseImageName(s.days), s.name) << s.days;

    const QDateTime december(QDate(2026, 12, 16), QTime(12, 0));
    const QDateTime july(QDate(2026, 7, 1), QTime(12, 0));
    EXPECT_EQ(seasonalHouseImageName("house_7", std::nullopt, december), "house_7_snow");
    EXPECT_EQ(seasonalHouseImageName("house_7", false, december), "house_7");
    EXPECT_EQ(seasonalHouseImageName("house_7", true, july), "house_7");
    EXPECT_EQ(seasonalHouseImageName("ScreenLock3D", true, december), "ScreenLock3D");
    EXPECT_TRUE(isWinterSeason(QDate(2026, 11, 25)));
    EXPECT_FALSE(isWinterSeason(QDate(2026, 11, 24)));
    EXPECT_TRUE(isWinterSeason(QDate(2027, 1, 15)));
    EXPECT_FALSE(isWinterSeason(QDate(2027, 1, 16)));
    // The stored switch counts only when it is a Boolean.
    platform::UserDefaults::standard().setBool(kWinterThemeKey, false);
    EXPECT_FALSE(isWinterThemeActive(std::nullopt, december));
    platform::UserDefaults::standard().setInteger(kWinterThemeKey, 0);
    EXPECT_TRUE(isWinterThemeActive(std::nullopt, december));
}

} // namespace
