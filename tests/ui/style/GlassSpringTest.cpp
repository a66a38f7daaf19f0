// The glass controls' springs and pointer rules, stepped by a fake clock
// (no display): what a press, drag, tap or hover does to the lens and what
// it reports to the owner.
#include "ui/style/GlassSpring.h"
#include "ui/style/GlassListModel.h"
#include "ui/style/GlassPickerLayout.h"
#include "ui/style/GlassSegmentModel.h"
#include "ui/style/GlassToggleModel.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A clock the test moves; each step runs with the given gap.
struct FakeClock {
    double now = 100;
    GlassSpring::ClockFunction function()
    {
        // The function reads `now` through `this`, so the clock has to outlive every spring that
        // holds the function and must not be copied or moved meanwhile.
        return [this] { return now; };
    }
    // Steps until settled or `maxSteps` passed; returns the number of steps.
    int run(GlassSpring& spring, double dt = 1.0 / 120, int maxSteps = 2000)
    {
        int steps = 0;
        // Time moves before the step, so each step sees a gap of exactly `dt`. The limit ends the
        // loop for a spring that keeps running; a result equal to `maxSteps` therefore usually
        // means it did not settle.
        for (; steps < maxSteps && spring.isRunning(); ++steps) {
            now += dt;
            spring.step();
        }
        return steps;
    }
};

TEST(GlassSpringTest, ALongPauseAdvancesTheSpringByOnlyAThirtiethOfASecond)
{
    FakeClock clock;
    GlassSpring spring(GlassSpring::Kind::Toggle);
    spring.setClock(clock.function());
    spring.target = 100;
    spring.start();
    clock.now += 5; // the window was hidden
    spring.step();
    // One semi-implicit step of 1/30 s: v = k x dt x 100, x = v x dt.
    const double dt = 1.0 / 30, v = 380 * 100 * dt;
    // With the gap cut to 1/30 s, v = 380 x 100 / 30 = 1266.67 and x = 1266.67 / 30 = 42.22. The
    // position uses the new velocity, not the old one, and since the spring starts at rest,
    // damping by speed adds nothing to this first step.
    EXPECT_NEAR(spring.velocity, v, 1e-9);
    EXPECT_NEAR(spring.current, v * dt, 1e-9);

    GlassSpring tiny(GlassSpring::Kind::Toggle);
    tiny.setClock(clock.function());
    tiny.target = 100;
    tiny.start();
    tiny.step(); // no time passed: counts as 1/240 s
    EXPECT_NEAR(tiny.velocity, 380 * 100 / 240.0, 1e-9);
}

TEST(GlassSpringTest, EachControlSettlesOnItsTargetAndStopsItsTimer)
{
    for (auto kind : { GlassSpring::Kind::SegmentBar, GlassSpring::Kind::Toggle, GlassSpring::Kind::List }) {
        FakeClock clock;
        GlassSpring spring(kind);
        spring.setClock(clock.function());
        spring.target = 80;
        spring.targetElevation = 1;
        // A push towards the target makes overshoot likely, so settling and the elevation cap are
        // tried on more than a gentle approach.
        spring.velocity = 900;
        spring.start();
        spring.start(); // a second start keeps the one timer
        double peak = 0;
        int steps = 0;
        // Stepped by hand instead of through `clock.run`, because the highest elevation has to be
        // sampled after every step.
        while (spring.isRunning() && steps < 3000) {
            clock.now += 1.0 / 120;
            spring.step();
            peak = std::max(peak, spring.elevation);
            ++steps;
        }
        EXPECT_FALSE(spring.isRunning()) << int(kind);
        EXPECT_LT(steps, 600) << int(kind); // well within five seconds
        // Exact comparison on purpose: settling must put the spring on its target, not merely
        // close to it, and clear the velocity, stretch and skew left over from the motion.
        EXPECT_EQ(spring.current, 80);
        EXPECT_EQ(spring.velocity, 0);
        EXPECT_EQ(spring.elevation, 1);
        EXPECT_LE(peak, GlassSpring::constants(kind).elevationCap);
        EXPECT_EQ(spring.stretch, 0);
        EXPECT_EQ(spring.skew, 0);
    }
}

TEST(GlassSpringTest, ADraggedSpringNeverSettles)
{
    FakeClock clock;
    GlassSpring spring(GlassSpring::Kind::List);
    spring.setClock(clock.function());
    spring.dragging = true;
    spring.start();
    // `run` returns early as soon as the spring stops, so a result of 500 shows that it was
    // running before every one of the steps.
    EXPECT_EQ(clock.run(spring, 1.0 / 120, 500), 500);
    EXPECT_TRUE(spring.isRunning());
}

TEST(GlassSpringTest, SpeedStretchesAndTiltsOnlyTheSegmentLens)
{
    FakeClock clock;
    GlassSpring bar(GlassSpring::Kind::SegmentBar), list(GlassSpring::Kind::List);
    for (GlassSpring* s : { &bar, &list }) {
        s->setClock(clock.function());
        s->target = 300;
        s->targetElevation = 1;
        s->start();
    }
    // Ten steps are 1/12 s, which catches both springs in mid-flight; once settled, stretch and
    // skew are 0 and there would be nothing to compare. The clock moves once per round because
    // both springs read the same one.
    for (int i = 0; i < 10; ++i) {
        clock.now += 1.0 / 120;
        bar.step();
        list.step();
    }
    EXPECT_GT(bar.stretch, 0.01);
    EXPECT_LE(bar.stretch, 0.18);
    EXPECT_GT(bar.skew, 0.05); // moving right
    EXPECT_LE(bar.skew, 0.85);
    EXPECT_EQ(list.stretch, 0);
    EXPECT_EQ(list.skew, 0);
}

class GlassToggleModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toggle.spring().setClock(clock.function());
        QObject::connect(&toggle, &GlassToggleModel::requestSet, [this](bool v) { requests.push_back(v); });
        // The arguments are the owner's value, whether the switch is enabled, and reduce motion.
        toggle.apply(false, true, false);
    }
    // Declared before the toggle, so it is destroyed after it and the spring's clock function
    // stays valid for the toggle's whole life.
    FakeClock clock;
    GlassToggleModel toggle;
    std::vector<bool> requests;
};

TEST_F(GlassToggleModelTest, TapsFlipAndDragsFollowTheSideOfRelease)
{
    struct Case {
        bool startOn;
        QPointF down, up;
        bool expected;
    };
    // The thumb travels from 24.5 to 45.5, so the middle is 35: a drag released exactly there asks
    // for on, one at 34.9 for off. The third case ends on the on side yet asks for off, because a
    // tap flips whatever its position. The last one asks for the value already shown, so a request
    // does not imply a change.
    const Case cases[] = {
        { false, { 60, 22 }, { 60, 22 }, true }, // a tap on the far side
        { false, { 10, 22 }, { 10, 22 }, true }, // a tap on the near side flips too
        { true, { 40, 22 }, { 44, 22 }, false }, // 4 points is still a tap
        { false, { 25, 22 }, { 35, 22 }, true }, // a drag released at the middle
        { false, { 25, 22 }, { 34.9, 22 }, false },
        { true, { 45, 22 }, { 20, 22 }, false },
        { true, { 45, 22 }, { 60, 30 }, true },
    };
    for (const Case& c : cases) {
        GlassToggleModel t;
        std::vector<bool> asked;
        QObject::connect(&t, &GlassToggleModel::requestSet, [&](bool v) { asked.push_back(v); });
        t.apply(c.startOn, true, false);
        t.press(c.down.x(), c.down.y());
        t.drag(c.up.x(), c.up.y());
        t.release(c.up.x(), c.up.y());
        // An assertion that ends the test, since `front()` on an empty vector is undefined.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front(), c.expected) << c.down.x() << "->" << c.up.x();
        EXPECT_EQ(t.isOn(), c.startOn); // the shown value waits for the owner
    }
}

TEST_F(GlassToggleModelTest, ThumbStaysPutUntilThePointerMovesMoreThanTwoAndAHalfPoints)
{
    toggle.press(24.5, 22);
    // Two points of movement leave the thumb alone, the 3.5 points to 28 do not. This limit is
    // smaller than the one for a tap: after 4 points the thumb already follows, but a release
    // still flips the switch.
    toggle.drag(26.5, 22);
    EXPECT_EQ(toggle.spring().target, GlassToggleModel::kOffX);
    toggle.drag(28, 22);
    EXPECT_EQ(toggle.spring().target, 28);
    toggle.drag(90, 22);
    EXPECT_EQ(toggle.spring().target, GlassToggleModel::kOnX); // clamped to the track
}

TEST_F(GlassToggleModelTest, DisabledSwitchIgnoresPressesButAPressBegunEnabledStillCommits)
{
    toggle.apply(false, false, false);
    toggle.press(60, 22);
    toggle.release(60, 22);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(toggle.enabledAlpha(), 0.45);

    toggle.apply(false, true, false);
    // Whether the switch is enabled counts when the press begins; losing it before the release
    // does not cancel the request.
    toggle.press(60, 22);
    toggle.apply(false, false, false);
    toggle.release(60, 22);
    EXPECT_EQ(requests, std::vector<bool> { true });
}

TEST_F(GlassToggleModelTest, UpdatesDuringADragWaitAndARefusedValueSpringsBack)
{
    toggle.press(24.5, 22);
    toggle.drag(40, 22);
    // During the drag neither the shown value nor the target may change, or the thumb would be
    // pulled away from the pointer.
    toggle.apply(true, true, false); // the owner changed it meanwhile
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(toggle.spring().target, 40);
    toggle.release(40, 22);
    EXPECT_EQ(toggle.spring().target, GlassToggleModel::kOnX);
    // The release has already sent the thumb to the on end. Applying the old value again must
    // still turn it back, even though the owner's value is the one from before the drag.
    toggle.apply(false, true, false); // the owner keeps it off
    EXPECT_EQ(toggle.spring().target, GlassToggleModel::kOffX);
    clock.run(toggle.spring());
    EXPECT_EQ(toggle.thumbX(), GlassToggleModel::kOffX);
    EXPECT_EQ(toggle.onMix(), 0);
}

TEST_F(GlassToggleModelTest, ATapLiftsTheThumbBrieflyThenSettlesOnTheOwnersValue)
{
    toggle.press(30, 22);
    toggle.release(30, 22);
    EXPECT_EQ(toggle.spring().targetElevation, 0.96);
    toggle.apply(true, true, false);
    // The fake clock stands still here, so the drop comes from the event loop and needs a real
    // wait. The spring is then run to rest on fake time.
    EXPECT_TRUE(testsupport::waitUntil([&] { return toggle.spring().targetElevation == 0; }, 2000));
    clock.run(toggle.spring());
    EXPECT_EQ(toggle.thumbX(), GlassToggleModel::kOnX);
    EXPECT_EQ(toggle.onMix(), 1);
    EXPECT_EQ(toggle.elevation(), 0);
    // At rest the thumb is 27 x 24; lifted, 38.6 x 34.4.
    EXPECT_DOUBLE_EQ(toggle.thumbHalfWidth() * 2, 27);
    EXPECT_DOUBLE_EQ(toggle.thumbHalfHeight() * 2, 24);
}

TEST_F(GlassToggleModelTest, ReduceMotionJumpsTheThumb)
{
    toggle.apply(false, true, true);
    toggle.press(24.5, 22);
    EXPECT_EQ(toggle.elevation(), 1);
    toggle.drag(40, 22);
    EXPECT_EQ(toggle.thumbX(), 40);
    // The mix is the thumb's share of its travel: (40 - 24.5) / (45.5 - 24.5) = 15.5 / 21, about
    // 0.74.
    EXPECT_NEAR(toggle.onMix(), 15.5 / 21, 1e-9); // the track follows the thumb
    toggle.release(40, 22);
    EXPECT_FALSE(toggle.spring().isRunning());
    EXPECT_EQ(toggle.elevation(), 0);
}

class GlassSegmentModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar.spring().setClock(clock.function());
        QObject::connect(&bar, &GlassSegmentModel::commitIndex, [this](int i) { commits.push_back(i); });
        // Three segments of 100 points: centres at 64, 164, 264.
        bar.configure(3, 0, 308, 42, false);
    }
    FakeClock clock;
    GlassSegmentModel bar;
    std::vector<int> commits;
};

TEST_F(GlassSegmentModelTest, GeometryOfSegments)
{
    EXPECT_EQ(bar.segmentWidth(), 100);
    EXPECT_EQ(bar.segmentCenterX(1), 164);
    // An index or position beyond the ends is brought back to the nearest segment, so 7 gives the
    // centre of the last one and 900 its index.
    EXPECT_EQ(bar.segmentCenterX(7), 264);
    EXPECT_EQ(bar.segmentIndex(0), 0);
    EXPECT_EQ(bar.segmentIndex(213.9), 1);
    EXPECT_EQ(bar.segmentIndex(900), 2);
    // At rest the lens covers one label cell.
    EXPECT_EQ(bar.lensHalfWidth(), 50);
    EXPECT_EQ(bar.lensHalfHeight(), 17);
    GlassSegmentModel empty;
    // No segments count as one. A height of 10 less 8 would leave a lens 2 points tall, so the
    // minimum of 22 applies.
    empty.configure(0, 0, 100, 10, false);
    EXPECT_EQ(empty.segmentCount(), 1);
    EXPECT_EQ(empty.lensHalfHeight(), 11); // never below 22 tall
}

TEST_F(GlassSegmentModelTest, WithNoSegmentSelectedNoLensShowsUntilThePointerTakesOne)
{
    // Index -1 stands for no selection. Reduce motion is on, so the lens position can be checked
    // without stepping the spring.
    bar.configure(3, -1, 308, 42, true);
    EXPECT_FALSE(bar.lensShown());
    EXPECT_EQ(bar.hoveredIndex(), -1) << "no label lit either";
    bar.press(264);
    EXPECT_TRUE(bar.lensShown());
    EXPECT_EQ(bar.lensX(), 264) << "it comes up under the pointer, not from the first segment";
    bar.release(264);
    EXPECT_EQ(commits, std::vector<int> { 2 });
    EXPECT_TRUE(bar.lensShown());
    // The same arguments as before, but the release has selected segment 2 in between, so this
    // call has to take effect again.
    bar.configure(3, -1, 308, 42, true);
    EXPECT_FALSE(bar.lensShown()) << "the owner kept a value none of them stands for";
}

TEST_F(GlassSegmentModelTest, AQuickTapOnAnotherSegmentCommitsWithAPulse)
{
    bar.press(264);
    clock.now += 0.1;
    bar.release(264);
    EXPECT_EQ(commits, std::vector<int> { 2 });
    // Unlike the toggle, the bar takes the new selection at the release, before the owner answers.
    EXPECT_EQ(bar.selectedIndex(), 2);
    EXPECT_EQ(bar.spring().targetElevation, 0.95);
    EXPECT_TRUE(testsupport::waitUntil([&] { return bar.spring().targetElevation == 0; }, 2000));
    clock.run(bar.spring());
    EXPECT_EQ(bar.lensX(), 264);
}

TEST_F(GlassSegmentModelTest, ALongPressOrTheSelectedSegmentDropsAtOnceAndStillReports)
{
    // Segment 0 is already selected, so even a tap of 0.05 s gives no pulse, yet index 0 is
    // reported. The second press does change the segment, but 0.5 s is too long for a pulse.
    bar.press(64);
    clock.now += 0.05;
    bar.release(64);
    EXPECT_EQ(bar.spring().targetElevation, 0);
    bar.press(164);
    clock.now += 0.5;
    bar.release(164);
    EXPECT_EQ(bar.spring().targetElevation, 0);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(commits, (std::vector<int> { 0, 1 }));
}

TEST_F(GlassSegmentModelTest, DraggingPastTheEndsKeepsTheLensOnTheEndSegments)
{
    bar.press(150);
    bar.drag(-40);
    EXPECT_EQ(bar.spring().target, 64);
    // A dragged spring does not settle, so the run is limited to 240 steps, two seconds of fake
    // time, enough for the lens to reach segment 0.
    clock.run(bar.spring(), 1.0 / 120, 240);
    EXPECT_EQ(bar.hoveredIndex(), 0); // the highlight follows the lens
    bar.drag(800);
    EXPECT_EQ(bar.spring().target, 264);
    bar.configure(3, 1, 308, 42, false); // the owner's change waits for the release
    EXPECT_EQ(bar.spring().target, 264);
    bar.release(800);
    EXPECT_EQ(commits, std::vector<int> { 2 });
}

TEST_F(GlassSegmentModelTest, AnOutsideSelectionMovesTheLensWithAPulseOrAtOnce)
{
    bar.configure(3, 2, 308, 42, false);
    EXPECT_EQ(bar.spring().targetElevation, 0.95);
    EXPECT_TRUE(bar.spring().isRunning());
    bar.configure(3, 1, 308, 42, true);
    EXPECT_EQ(bar.lensX(), 164);
    // A selection made by the owner is not reported back; otherwise each change would return to
    // the owner as a request.
    EXPECT_TRUE(commits.empty());
}

class GlassListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.spring().setClock(clock.function());
        list.setWidth(240);
        QObject::connect(&list, &GlassListModel::commitIndex, [this](int i) { commits.push_back(i); });
        // The arguments are the row count, the selected row, the row height and reduce motion. A
        // centre is 6 + (row + 0.5) x 34, so row 1 lies at 6 + 51 = 57.
        list.configure(5, 1, 34, false); // row centres 23, 57, 91, 125, 159
    }
    FakeClock clock;
    GlassListModel list;
    std::vector<int> commits;
};

TEST_F(GlassListModelTest, HoverLiftsTheLensOverTheRowAndLeavingReturnsIt)
{
    EXPECT_EQ(list.lensY(), 57);
    list.hoverEnter(130); // row 3, a locked row lifts like any other
    // The lens goes to the centre of the hovered row, not to the pointer: (130 - 6) / 34 = 3.6 is
    // row 3, centred at 125.
    EXPECT_EQ(list.spring().target, 125);
    EXPECT_EQ(list.spring().targetElevation, 0.88);
    clock.run(list.spring());
    EXPECT_EQ(list.lensY(), 125);
    EXPECT_NEAR(list.elevation(), 0.88, 1e-9);
    list.configure(5, 4, 34, false); // the owner's change: rows redrawn, lens stays
    EXPECT_EQ(list.selectedIndex(), 1);
    // The selection offered during the hover was not kept for later: the lens returns to row 1,
    // and the owner has to configure row 4 again before it moves there.
    list.hoverExit();
    clock.run(list.spring());
    EXPECT_EQ(list.lensY(), 57);
    EXPECT_EQ(list.elevation(), 0);
    list.configure(5, 4, 34, false);
    EXPECT_EQ(list.spring().target, 159);
}

TEST_F(GlassListModelTest, PressFollowsThePointerBetweenTheEndRowsAndReleaseCommits)
{
    list.press(-50);
    EXPECT_EQ(list.spring().target, 23);
    list.drag(500);
    EXPECT_EQ(list.spring().target, 159);
    list.hoverMove(60); // ignored while pressed
    EXPECT_EQ(list.spring().target, 159);
    list.release(500);
    EXPECT_EQ(commits, std::vector<int> { 4 });
    EXPECT_EQ(list.selectedIndex(), 4);
    // At rest the lens spans the width less 8 points a side and 96 % of a row.
    clock.run(list.spring());
    // Half of 240 less 8 is 112; the height is 0.96 x 34 = 32.64.
    EXPECT_EQ(list.lensHalfWidth(), 112);
    EXPECT_NEAR(list.lensHalfHeight() * 2, 0.96 * 34, 1e-9);
}

TEST_F(GlassListModelTest, ReduceMotionMovesAndLiftsAtOnce)
{
    list.configure(5, 1, 34, true);
    list.hoverEnter(100);
    // (100 - 6) / 34 = 2.8 is row 2, centred at 91. No step is run, so the lens must be there
    // already.
    EXPECT_EQ(list.lensY(), 91);
    EXPECT_NEAR(list.elevation(), 0.88, 1e-9);
    EXPECT_FALSE(list.spring().isRunning());
}

TEST(GlassPickerLayoutTest, ListHeightScrollingAndPlacement)
{
    struct Case {
        int options;
        double height;
        bool scrolls;
    };
    // Rows of 30 points.
    const Case cases[]
        = { { 0, 42, false }, { 1, 42, false }, { 9, 282, false }, { 10, 292, true }, { 24, 292, true } };
    // Up to nine rows the height is rows x 30 + 12, with no options counted as one row: 42. From
    // ten rows on the list scrolls and the height stays at 292.
    for (const Case& c : cases) {
        EXPECT_EQ(GlassPickerLayout::viewportHeight(c.options, 30), c.height) << c.options;
        EXPECT_EQ(GlassPickerLayout::scrolls(c.options), c.scrolls) << c.options;
    }
    EXPECT_EQ(GlassPickerLayout::listHeight(10, 30), 312);
    // Ten rows: the selected row is centred as far as the list allows.
    EXPECT_EQ(GlassPickerLayout::scrollOffset(10, 0, 30), 0);
    // Centring row 9 would need 6 + 9.5 x 30 - 146 = 145, but the list is 312 tall in a view of
    // 292, so 20 is the furthest it scrolls.
    EXPECT_EQ(GlassPickerLayout::scrollOffset(10, 9, 30), 20);
    // The centre of row 12 is at 381; less half the view, 146, that gives 235, below the limit of
    // 732 - 292 = 440, so the row is truly centred.
    EXPECT_EQ(GlassPickerLayout::scrollOffset(24, 12, 30), 6 + 12.5 * 30 - 146);
    EXPECT_EQ(GlassPickerLayout::scrollOffset(9, 8, 30), 0);
    // Centred under the trigger, kept inside the window.
    EXPECT_EQ(GlassPickerLayout::popoverX(400, 100, 240, 1100), 330);
    EXPECT_EQ(GlassPickerLayout::popoverX(0, 60, 240, 1100), 8);
    EXPECT_EQ(GlassPickerLayout::popoverX(1050, 40, 240, 1100), 852);
}

} // namespace
