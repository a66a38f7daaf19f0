/*
 * Drives WindowGate through its screens using scripted answers in place of the real filter,
 * account and session. The fixture's sources() hands the gate callbacks that read the fixture's
 * fields when called and count their calls, so a test can change an answer or check how often it
 * was asked for. Completing the intro starts an asynchronous resolve of the filter, and the gate
 * shows Loading until that ends. It then settles on setup, the passcode lock or the main window,
 * in that order of precedence. Tests must let the event loop run, through waitForScreen, waitUntil
 * or settle, before a resolve can finish.
 */
#include "app/WindowGate.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <QCoroTask>
#include <QCoroTimer>

using app::WindowGate;
using Screen = WindowGate::Screen;

namespace {

// The content filter and the account are stand-ins: the gate only needs
// their answers, and a filter that runs cannot be started here.
class WindowGateTest : public testsupport::IsolatedHome {
protected:
    // Clearing the variable here, not in the test that sets it, keeps it from reaching later tests
    // even when an assertion ends that test early.
    void TearDown() override
    {
        qunsetenv(WindowGate::kSkipSetupVariable);
        IsolatedHome::TearDown();
    }

    // The callbacks capture the fixture, which outlives the gates because those are local to the
    // test bodies. The two coroutines also read their captures after suspending, so the callback
    // objects must live as long as a running call.
    WindowGate::Sources sources()
    {
        WindowGate::Sources s;
        s.resolveFilter = [this]() -> QCoro::Task<bool> {
            ++m_resolves;
            QTimer timer;
            timer.start(m_resolveDelayMs);
            co_await timer;
            // The answer is read after the delay, so a test that changes m_filterActive during a
            // resolve changes its result.
            co_return m_filterActive;
        };
        s.setupDeferred = [this] {
            ++m_deferredAsked;
            return m_setupDeferred;
        };
        s.applyOnboardingDraft = [this] { ++m_draftApplied; };
        s.isAuthenticated = [this] { return m_authenticated; };
        s.restoreSession = [this]() -> QCoro::Task<> {
            ++m_restores;
            QTimer timer;
            // The 50 ms keep a refresh in flight long enough for further activations to arrive
            // during it.
            timer.start(50);
            co_await timer;
        };
        return s;
    }

    static bool waitForScreen(WindowGate& gate, Screen screen)
    {
        return testsupport::waitUntil([&] { return gate.screen() == screen; }, 3000);
    }

    bool m_filterActive = false;
    bool m_setupDeferred = false;
    int m_deferredAsked = 0;
    bool m_authenticated = true;
    int m_resolveDelayMs = 10;
    int m_resolves = 0;
    int m_draftApplied = 0;
    int m_restores = 0;
};

// The user continued without website blocking for a cause that still
// holds: the step is passed over; it is asked only of a filter not running.
TEST_F(WindowGateTest, SetupContinuedPastForALastingCauseIsPassedOver)
{
    // With the filter not running, the deferral answer alone decides: true leads to the main
    // window, false to setup. The counter is reset each round, so the check for 1 means once per
    // gate.
    for (const bool deferred : { true, false }) {
        m_setupDeferred = deferred;
        m_deferredAsked = 0;
        WindowGate gate(sources());
        gate.setIntroCompleted(true);
        EXPECT_TRUE(waitForScreen(gate, deferred ? Screen::MainWindow : Screen::BlockingSetup)) << deferred;
        EXPECT_EQ(m_deferredAsked, 1);
    }
    // A running filter settles the matter by itself, so the deferral question must not be asked at
    // all.
    m_filterActive = true;
    m_deferredAsked = 0;
    WindowGate gate(sources());
    gate.setIntroCompleted(true);
    EXPECT_TRUE(waitForScreen(gate, Screen::MainWindow));
    EXPECT_EQ(m_deferredAsked, 0);
}

TEST_F(WindowGateTest, ScreensFollowTheGateInItsOrder)
{
    struct Case {
        const char* name;
        bool intro;
        bool loading;
        bool filterActive;
        bool passcode;
        bool locked;
        Screen expected;
    };
    // Each row breaks one condition or combines two to show which wins. With the filter off and a
    // locked passcode, for example, setup comes before the lock, and a locked flag without a
    // passcode is ignored.
    const Case cases[] = {
        { "first launch", false, false, true, false, false, Screen::Onboarding },
        { "account still loading", true, true, true, false, false, Screen::Loading },
        { "filter not running", true, false, false, false, false, Screen::BlockingSetup },
        { "filter running skips setup", true, false, true, false, false, Screen::MainWindow },
        { "passcode set and locked", true, false, true, true, true, Screen::PasscodeLock },
        { "lock only after setup", true, false, false, true, true, Screen::BlockingSetup },
        { "locked flag without a passcode", true, false, true, false, true, Screen::MainWindow },
    };
    for (const Case& c : cases) {
        m_filterActive = c.filterActive;
        WindowGate gate(sources());
        gate.setPasscodeEnabled(c.passcode);
        gate.setLocked(c.locked);
        gate.setAccountLoading(c.loading);
        // Set last, so the passcode, lock and account flags are in place before the resolve
        // begins.
        gate.setIntroCompleted(c.intro);
        if (c.intro) {
            EXPECT_EQ(gate.screen(), Screen::Loading) << c.name << ": loading until the filter's state is known";
            // The result is not checked here because a timeout shows up in the comparison below,
            // with the case's name. In the account-loading row the filter does become ready, yet
            // the screen must stay at Loading.
            testsupport::waitUntil([&] { return gate.filterGateReady(); }, 3000);
        }
        EXPECT_EQ(gate.screen(), c.expected) << c.name;
    }
}

TEST_F(WindowGateTest, SetupContinuesToTheLockThenTheMainWindow)
{
    WindowGate gate(sources());
    gate.setPasscodeEnabled(true);
    gate.setLocked(true);
    gate.setIntroCompleted(true);
    ASSERT_TRUE(waitForScreen(gate, Screen::BlockingSetup));
    EXPECT_EQ(m_draftApplied, 1);
    // The filter is still off here: finishing the step is enough to move on. The screen changes
    // within the call, so no wait is needed.
    gate.finishBlockingSetup();
    EXPECT_EQ(gate.screen(), Screen::PasscodeLock);
    gate.setLocked(false); // the lock screen took the right passcode
    EXPECT_EQ(gate.screen(), Screen::MainWindow);
    // The passcode is still on, so hiding the application locks again a gate that was just
    // unlocked.
    gate.followApplicationState(Qt::ApplicationHidden);
    EXPECT_EQ(gate.screen(), Screen::PasscodeLock);
}

TEST_F(WindowGateTest, SkipSwitchPassesSetupOnlyWhenSetExplicitly)
{
    qputenv(WindowGate::kSkipSetupVariable, "1");
    WindowGate gate(sources());
    gate.setIntroCompleted(true);
    EXPECT_TRUE(waitForScreen(gate, Screen::MainWindow));
    // Only the value changes between the two gates. The filter is off in both, so "yes" must leave
    // the setup step in place where "1" passed it.
    qputenv(WindowGate::kSkipSetupVariable, "yes");
    WindowGate other(sources());
    other.setIntroCompleted(true);
    EXPECT_TRUE(waitForScreen(other, Screen::BlockingSetup));
}

TEST_F(WindowGateTest, ResetIntroAndThemeChangeStartTheGateOver)
{
    m_filterActive = true;
    WindowGate gate(sources());
    gate.setIntroCompleted(true);
    ASSERT_TRUE(waitForScreen(gate, Screen::MainWindow));

    // Attached after the first arrival at the main window, so the count of 1 belongs to
    // startOver() alone.
    QSignalSpy generation(&gate, &WindowGate::contentGenerationChanged);
    gate.startOver();
    EXPECT_EQ(gate.screen(), Screen::Loading) << "the loading view shows again after a theme change";
    EXPECT_EQ(generation.count(), 1);
    ASSERT_TRUE(waitForScreen(gate, Screen::MainWindow));

    gate.setIntroCompleted(false);
    EXPECT_EQ(gate.screen(), Screen::Onboarding);
    EXPECT_FALSE(gate.filterGateReady());
    gate.setIntroCompleted(true);
    EXPECT_EQ(gate.screen(), Screen::Loading);
    EXPECT_TRUE(waitForScreen(gate, Screen::MainWindow));
    // One resolve for the first intro, one for startOver() and one for the intro completed again:
    // a restart asks the filter anew and does not reuse the earlier answer.
    EXPECT_EQ(m_resolves, 3);
}

TEST_F(WindowGateTest, AResolveOvertakenByAResetIsDropped)
{
    m_filterActive = true;
    // The resolve takes 200 ms, the reset follows at once and the settle lasts 400 ms, so the
    // stale answer arrives within the test. Were it applied, the gate would report itself ready.
    m_resolveDelayMs = 200;
    WindowGate gate(sources());
    gate.setIntroCompleted(true);
    gate.setIntroCompleted(false);
    testsupport::settle(400);
    EXPECT_EQ(gate.screen(), Screen::Onboarding);
    EXPECT_FALSE(gate.filterGateReady());
}

TEST_F(WindowGateTest, RepeatedActivationFoldsIntoOneMoreRefresh)
{
    WindowGate gate(sources());
    // The first call starts a restore at once, making the count 1. The next two arrive during it
    // and together cause one more, making it 2. The gate must report restoring across both runs,
    // since the wait below ends as soon as it stops.
    gate.refreshOnBecomeActive();
    gate.refreshOnBecomeActive();
    gate.refreshOnBecomeActive();
    EXPECT_EQ(m_restores, 1) << "one refresh in flight";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !gate.isRestoringSession(); }));
    EXPECT_EQ(m_restores, 2) << "the later activations fold into one more run";

    m_authenticated = false;
    gate.refreshOnBecomeActive();
    EXPECT_EQ(m_restores, 2) << "no account, nothing to refresh";
}

} // namespace
