// The winter decorations' geometry, computed without a display.
#include "ui/style/GarlandGeometry.h"
#include "ui/style/SnowCrestGeometry.h"
#include "ui/style/SnowParticles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SnowParticlesTest, SeventyEightFlakesInThreeLayers)
{
    const auto& flakes = snowparticles::table();
    ASSERT_EQ(flakes.size(), 78u);
    int perLayer[3] = {}, crystals = 0;
    for (const auto& f : flakes) {
        // The layer is used as an index here, so it has to be 0, 1 or 2.
        ++perLayer[f.layer];
        crystals += f.isCrystal;
        EXPECT_GE(f.xSeed, 0);
        EXPECT_LT(f.xSeed, 1);
    }
    EXPECT_EQ(perLayer[0], 44);
    EXPECT_EQ(perLayer[1], 26);
    EXPECT_EQ(perLayer[2], 8);
    EXPECT_EQ(crystals, 9);
    EXPECT_TRUE(flakes[44].isCrystal); // n = 60, the middle layer's first
    EXPECT_FALSE(flakes[45].isCrystal);
    // Stored far, middle, near.
    EXPECT_EQ(flakes.front().layer, 0);
    EXPECT_EQ(flakes.back().layer, 2);
    EXPECT_NEAR(flakes[0].xSeed, 0.61803398875, 1e-12);
    EXPECT_NEAR(flakes[0].radius, 1.1 + 0.517, 1e-12);
}

TEST(SnowParticlesTest, FlakesStayOnTheCanvasAndAnEmptyCanvasCountsAsOnePoint)
{
    const QSizeF size(1100, 720);
    // The huge last time checks that positions still wrap correctly after very many rounds.
    // Vertically a flake may be up to 12 outside the canvas, hence -12 and 720 + 12 = 732.
    for (double t : { 0.0, 1.5, 8e8 })
        for (const auto& f : snowparticles::table()) {
            const QPointF p = snowparticles::fallingPosition(f, t, size);
            EXPECT_GE(p.x(), 0);
            EXPECT_LT(p.x(), 1100);
            EXPECT_GE(p.y(), -12);
            EXPECT_LT(p.y(), 732);
        }
    // With a size of 0, wrapping by the plain width would give NaN. Counted as 1 by 1, the canvas
    // keeps x in [0, 1), and a still flake lies exactly at its seeds.
    const QPointF p = snowparticles::fallingPosition(snowparticles::table()[3], 10, QSizeF(0, 0));
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_GE(p.x(), 0);
    EXPECT_LT(p.x(), 1);
    EXPECT_EQ(snowparticles::stillPosition(snowparticles::table()[0], QSizeF(0, 0)),
        QPointF(snowparticles::table()[0].xSeed, snowparticles::table()[0].ySeed));
}

TEST(GarlandGeometryTest, BulbCountsAndColoursRunOnAcrossSegments)
{
    // The limit is exclusive: 260 gives no garland, 261 already all three segments.
    EXPECT_TRUE(garlandgeometry::segments(260).empty());
    EXPECT_TRUE(garlandgeometry::bulbs(260).empty());
    const auto narrow = garlandgeometry::segments(261);
    ASSERT_EQ(narrow.size(), 3u);
    for (const auto& s : narrow) {
        EXPECT_GT(s.to.x() - s.from.x(), 50);
        EXPECT_GE(garlandgeometry::bulbCount(s.to.x() - s.from.x()), 4);
    }
    struct Case {
        double length;
        int bulbs;
    };
    // Short segments are held at a minimum of four bulbs, so 51 and 200 give the same count; 207
    // already gets a fifth.
    for (const Case c : { Case { 51, 4 }, { 160, 4 }, { 200, 4 }, { 207, 5 }, { 230, 5 }, { 304, 7 }, { 400, 9 } })
        EXPECT_EQ(garlandgeometry::bulbCount(c.length), c.bulbs) << c.length;

    const auto bulbs = garlandgeometry::bulbs(1000);
    // The segments take indices 0 to 6, 7 to 15 and 16 to 22. The middle one has nine bulbs, so
    // its centre is 7 + 4 = 11, used below.
    ASSERT_EQ(bulbs.size(), 7u + 9u + 7u);
    EXPECT_EQ(bulbs[6].colourIndex, 1); // the last bulb of the first segment
    EXPECT_EQ(bulbs[7].colourIndex, 3); // the first bulb of the middle one
    EXPECT_EQ(bulbs[22].runningNumber, 22);
    // The middle segment sags symmetrically: its middle bulb hangs lowest, flat.
    EXPECT_NEAR(bulbs[11].position.x(), 500, 1e-9);
    EXPECT_NEAR(bulbs[11].tilt, 0, 1e-9);
    // y grows downwards, so the larger value hangs lower.
    EXPECT_GT(bulbs[11].position.y(), bulbs[7].position.y());
    EXPECT_EQ(garlandgeometry::twinkle(3, 1234, true), 0.94);
}

TEST(SnowCrestGeometryTest, OnlyButtonsLargeEnoughGetACrest)
{
    // Both limits are exclusive and each is tested alone: the first button fails by its width, the
    // second by its height.
    EXPECT_FALSE(snowcrestgeometry::fits(80, 40));
    EXPECT_FALSE(snowcrestgeometry::fits(200, 24));
    EXPECT_TRUE(snowcrestgeometry::fits(81, 25));
}

TEST(SnowCrestGeometryTest, EdgeFollowsTheButtonsRoundedCorners)
{
    // A 200 x 56 button: corner radius 28; the top edge is at 34.
    EXPECT_EQ(snowcrestgeometry::edgeY(130, 200, 56), 34);
    // The button starts at x = 30 and ends at 30 + 200 = 230. At both ends the corner has dropped
    // by its full radius, to 62.
    EXPECT_NEAR(snowcrestgeometry::edgeY(30, 200, 56), 34 + 28, 1e-9);
    EXPECT_NEAR(snowcrestgeometry::edgeY(230, 200, 56), 34 + 28, 1e-9);
    EXPECT_LT(snowcrestgeometry::edgeY(40, 200, 56), 34 + 28);
}

TEST(SnowCrestGeometryTest, ZonesBuildUpSlideAndRestartOnTheirCycle)
{
    // Zone 0: 9.2 s cycle, offset 1.4; it slides in the last 26 %.
    const double cycleStart = 9.2 * 1000 - 1.4;
    // The start plus the offset of 1.4 is 9200 s, exactly 1000 cycles, so a fraction of 0 is an
    // empty zone. The last shake at -1000 is long over and adds no slides.
    auto at
        = [&](double fraction) { return snowcrestgeometry::frame(200, 56, cycleStart + 9.2 * fraction, -1000, false); };
    // Building up takes the first 74 %, so 0.37 is half way and the crest is 0.5 to the power
    // 1.08, about 0.473.
    EXPECT_NEAR(at(0.37).amounts[0].crest, std::pow(0.5, 1.08), 1e-6);
    EXPECT_EQ(at(0.37).amounts[0].lip, 0);
    EXPECT_GT(at(0.70).amounts[0].lip, 0); // the lip grows just before the slide
    auto sliding = at(0.74 + 0.26 * 0.1);
    ASSERT_FALSE(sliding.slides.empty());
    EXPECT_EQ(sliding.slides.front().zone, 0);
    EXPECT_NEAR(sliding.slides.front().progress, 0.1, 1e-6);
    // The crest loses 4.4 times the slide's progress: 0.1 leaves 0.56, while 0.3 would give -0.32
    // and is held at 0.
    EXPECT_NEAR(sliding.amounts[0].crest, 1 - 0.44, 1e-6);
    EXPECT_EQ(at(0.74 + 0.26 * 0.3).amounts[0].crest, 0); // empty after 22.7 % of the slide
    EXPECT_FALSE(sliding.chunks.empty());
    const auto frame = at(0.2);
    EXPECT_EQ(frame.top.size(), 77u);
    EXPECT_EQ(frame.bottom.size(), 77u);
    EXPECT_EQ(frame.flakes.size(), 8u);
    EXPECT_EQ(frame.glints.size(), 7u);
    // The crest ends meet the edge: the envelope is zero there.
    EXPECT_NEAR(frame.top.front().y(), snowcrestgeometry::edgeY(34.5, 200, 56), 1e-9);
    // Leaves out the first and last point, where top and bottom meet and a strict comparison would
    // fail.
    for (size_t i = 1; i + 1 < frame.top.size(); ++i)
        EXPECT_LT(frame.top[i].y(), frame.bottom[i].y());
}

TEST(SnowCrestGeometryTest, AShakeSlidesBothCornersForTwoSecondsAndAHalf)
{
    const double t = 50000.5; // a moment with no zone sliding
    const auto calm = snowcrestgeometry::frame(200, 56, t, -1000, false);
    const auto shaken = snowcrestgeometry::frame(200, 56, t, t - 1.0, false);
    // Compared with the calm frame, so slides from the normal cycle do not matter. The two from
    // the shake stand at the end of the list, left before right, and the size must hold before
    // they are indexed.
    ASSERT_EQ(shaken.slides.size(), calm.slides.size() + 2);
    const auto left = shaken.slides[shaken.slides.size() - 2], right = shaken.slides.back();
    EXPECT_EQ(left.zone, 0);
    EXPECT_EQ(right.zone, 1);
    EXPECT_NEAR(left.progress, 1.0 / 2.2, 1e-9);
    EXPECT_GT(right.progress, left.progress); // the right one slightly ahead
    // The left slide takes 2.2 s, so 2.21 s after the shake both are gone.
    EXPECT_EQ(snowcrestgeometry::frame(200, 56, t, t - 2.21, false).slides.size(), calm.slides.size());
}

TEST(SnowCrestGeometryTest, ReduceMotionHoldsAStillCrest)
{
    // The shake was only one second ago and still must not start a slide. The second frame is 37 s
    // later and must have the same outline.
    const auto a = snowcrestgeometry::frame(200, 56, 1000, 999, true);
    const auto b = snowcrestgeometry::frame(200, 56, 1037, 1036, true);
    for (const auto& amount : a.amounts) {
        EXPECT_EQ(amount.crest, 0.45);
        EXPECT_EQ(amount.lip, 0);
    }
    EXPECT_TRUE(a.slides.empty() && a.flakes.empty() && a.chunks.empty() && a.puffs.empty());
    EXPECT_EQ(a.top, b.top);
    for (const auto& glint : a.glints)
        EXPECT_EQ(glint.opacity, 0.6375);
}

} // namespace
