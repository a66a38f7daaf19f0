/*
 * Checks fixed values of two star decorations without drawing anything. The halo is asked for its
 * star count at stages 0 to 4. The night sky's table is compared at its first two entries and its
 * last, and the opacity function, which takes a star, a time and a reduce-motion flag, is sampled
 * over one minute.
 */
#include "ui/style/HouseStarHalo.h"
#include "ui/style/NightSkyStars.h"

#include <gtest/gtest.h>

namespace {

TEST(StyleDecorationsTest, HaloShowsMoreStarsAtHigherStages)
{
    const int expected[] = { 6, 8, 11, 13, 14 };
    for (int stage = 0; stage < 5; ++stage)
        EXPECT_EQ(HouseStarHalo::visibleStarCount(stage), expected[stage]) << stage;
}

TEST(StyleDecorationsTest, NightSkyComesFromTheSeededGenerator)
{
    const auto& stars = NightSkyStars::specs();
    ASSERT_EQ(stars.size(), 26);
    const struct {
        int index;
        double x, y, size, speed, phase;
        bool warm;
    } cases[] = {
        { 0, 0.4243, 0.4514, 1.7151, 1.7358, 4.4051, true },
        { 1, 0.2388, 0.9258, 2.3434, 1.6459, 2.9663, false },
        { 25, 0.8844, 0.9068, 1.4589, 1.9759, 5.3841, true },
    };
    for (const auto& c : cases) {
        const auto& s = stars[c.index];
        EXPECT_NEAR(s.x, c.x, 1e-4) << c.index;
        EXPECT_NEAR(s.y, c.y, 1e-4) << c.index;
        EXPECT_NEAR(s.size, c.size, 1e-4) << c.index;
        EXPECT_NEAR(s.speed, c.speed, 1e-4) << c.index;
        EXPECT_NEAR(s.phase, c.phase, 1e-4) << c.index;
        EXPECT_EQ(s.warm, c.warm) << c.index;
    }
    // Opacity swings between 0.148 and 0.40; reduce motion holds 0.218.
    double low = 1, high = 0;
    // 60 s in steps of 0.05 s gives about 1200 samples, close enough together to land within 0.001
    // of both turning points.
    for (double t = 0; t < 60; t += 0.05) {
        low = std::min(low, NightSkyStars::opacityAt(stars[0], t, false));
        high = std::max(high, NightSkyStars::opacityAt(stars[0], t, false));
    }
    EXPECT_NEAR(low, 0.148, 1e-3);
    EXPECT_NEAR(high, 0.40, 1e-3);
    EXPECT_DOUBLE_EQ(NightSkyStars::opacityAt(stars[7], 1234.5, true), 0.218);
}

} // namespace
