/*
 * Drives the shared winter theme under a pinned clock and checks how its switch, its season and
 * the look that depends on both are reported. The fixture sets the date and reloads the theme
 * before each test. The tests then move the clock or the stored setting, call reload() where
 * needed, and compare the getters with the signals that QSignalSpy counted. The theme is one
 * shared object, so each test begins with a reload instead of a new theme.
 */
#include "ui/style/WinterTheme.h"

#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class WinterThemeTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // The date goes in before reload(), which works out the season from the clock; 20 December
        // lies inside it.
        platform::Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(18, 0)));
        WinterTheme::shared().reload();
    }
    void TearDown() override
    {
        // The pinned time is global, so it is given back here or later tests would run in
        // December.
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
};

TEST_F(WinterThemeTest, TheCardFlipsTheStoredSwitchAndItsText)
{
    auto& theme = WinterTheme::shared();
    EXPECT_TRUE(theme.isEnabled());
    EXPECT_TRUE(theme.isActive());
    EXPECT_EQ(theme.cardTitle(), QStringLiteral("SEASONAL"));
    EXPECT_EQ(theme.cardDetail(),
        QStringLiteral("On — snowy 3D houses, December snowfall & holiday lights (auto-ends Jan 15)."));
    EXPECT_EQ(theme.seasonalHouseImageName(QStringLiteral("house_60")), QStringLiteral("house_60_snow"));

    QSignalSpy enabled(&theme, &WinterTheme::enabledChanged), active(&theme, &WinterTheme::activeChanged);
    theme.setEnabled(false);
    theme.setEnabled(false); // no change, no signal
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(kWinterThemeKey), false);
    EXPECT_EQ(theme.cardDetail(), QStringLiteral("Off — regular 3D houses and classic starry night sky."));
    EXPECT_EQ(theme.seasonalHouseImageName(QStringLiteral("house_60")), QStringLiteral("house_60"));
}

TEST_F(WinterThemeTest, TheLookLeavesWithTheSeasonAndFollowsAnotherWriter)
{
    auto& theme = WinterTheme::shared();
    QSignalSpy active(&theme, &WinterTheme::activeChanged), season(&theme, &WinterTheme::inSeasonChanged);
    // One second into 16 January, just past the "auto-ends Jan 15" of the card text. Active falls
    // from true to false here, which is the one change counted at the end.
    platform::Clock::setNow(QDateTime(QDate(2027, 1, 16), QTime(0, 0, 1)));
    theme.reload();
    EXPECT_FALSE(theme.isInSeason());
    EXPECT_FALSE(theme.isActive());
    EXPECT_TRUE(theme.isEnabled()); // the switch itself is untouched
    EXPECT_EQ(season.count(), 1);

    // In season again, but the switch is stored as off before the same reload(), so active stays
    // false and its count stays at 1.
    platform::Clock::setNow(QDateTime(QDate(2026, 11, 25), QTime(0, 0)));
    platform::UserDefaults::standard().setBool(kWinterThemeKey, false); // the other process
    theme.reload();
    EXPECT_TRUE(theme.isInSeason());
    EXPECT_FALSE(theme.isEnabled());
    EXPECT_FALSE(theme.isActive());
    EXPECT_EQ(active.count(), 1);
}

} // namespace
