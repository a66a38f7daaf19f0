/*
 * Checks the model of the website-blocking setup screen against a simulated system: which steps,
 * buttons and texts it shows, when it asks for the install by itself and when it moves on. Helpers
 * such as filterWorking() and serviceDisabled() arrange the outside state, and refresh() makes the
 * shared filter manager read it. appear() starts the polling and, in some cases, an install; once
 * the filter is seen active the model advances, and kContinueDelayMs later it emits
 * continueRequested. The managers are shared, so table rows set up again what they depend on.
 */
#include "ui/website/BlockingSetupViewModel.h"

#include "WebsiteFixture.h"

#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using testsupport::settle;
using testsupport::waitUntil;
using webblock::MacContentFilterManager;

namespace {

class BlockingSetupViewModelTest : public WebsiteFixture { };

TEST_F(BlockingSetupViewModelTest, ActiveFilterAdvancesOnceWithoutWaitingAndContinuesAfterTheDelay)
{
    filterWorking();
    refresh(); // known active: nothing to install
    // Stored so that appear() has something to clear; the check below wants the key gone, not
    // merely false.
    platform::UserDefaults::standard().setBool(BlockingSetupViewModel::kResumeKey, true);
    BlockingSetupViewModel model;
    QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
    EXPECT_TRUE(model.showSteps());

    QElapsedTimer clock;
    // Started before appear(), so the same clock serves for the upper limit on the first look and
    // for the lower limit on the delay.
    clock.start();
    model.appear();
    EXPECT_FALSE(platform::UserDefaults::standard().contains(BlockingSetupViewModel::kResumeKey));
    ASSERT_TRUE(waitUntil([&] { return model.hasAdvanced(); }, 1500));
    EXPECT_LT(clock.elapsed(), 1500); // no two-second sleep before the first look
    EXPECT_FALSE(model.showSteps());
    EXPECT_TRUE(model.showDone());
    EXPECT_FALSE(model.isPolling());
    EXPECT_EQ(continued.count(), 0);

    // Continue pressed early: at once, and the timed continuation still comes.
    model.continueNow();
    // continueNow() emits directly and leaves the timer running, so a receiver gets two signals
    // here, one from the press and one from the delay.
    EXPECT_EQ(continued.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return continued.count() == 2; }, 2000));
    EXPECT_GE(clock.elapsed(), BlockingSetupViewModel::kContinueDelayMs);

    // The filter seen active again does not advance a second time.
    filterTurnedOff();
    refresh();
    filterWorking();
    refresh();
    // Long enough for another timed continuation to fire if the second activation had started one.
    settle(BlockingSetupViewModel::kContinueDelayMs + 200);
    EXPECT_EQ(continued.count(), 2);
}

TEST_F(BlockingSetupViewModelTest, FilterTurningActiveBetweenPollsAdvancesAtOnce)
{
    // The filter has to start out inactive and the automatic install has to fail, or the model
    // would advance before the change this test is about.
    serviceDisabled();
    m_services.pkexecExit = 126; // the password prompt dismissed
    BlockingSetupViewModel model;
    // The next poll never comes within the test: an advance can only be the
    // change's, however slowly the machine runs.
    model.setPollIntervalMs(24 * 3600 * 1000);
    QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
    model.appear();
    // The refused install has to be over first, so that the later advance cannot be put down to
    // it.
    ASSERT_TRUE(waitUntil([] { return !MacContentFilterManager::shared().isWorking(); }, 10000));
    ASSERT_TRUE(model.showSteps());
    EXPECT_TRUE(model.isPolling());
    EXPECT_FALSE(model.hasAdvanced());

    filterWorking();
    // As the configuration observer does on the daemon's notice.
    refresh();
    EXPECT_TRUE(waitUntil([&] { return model.hasAdvanced(); }, 10000)) << "waited for a poll, not the change";
    EXPECT_TRUE(model.showDone());
    EXPECT_FALSE(model.isPolling());
    ASSERT_TRUE(waitUntil([&] { return continued.count() == 1; }, 5000));
    // An advance that happened twice, from the change and from the install, would show as a second
    // signal within this time.
    settle(BlockingSetupViewModel::kContinueDelayMs + 200);
    EXPECT_EQ(continued.count(), 1);
}

// The steps, the password picture and the explanation follow the repair
// the filter needs, so none promises a prompt that does not come.
TEST_F(BlockingSetupViewModelTest, StepsFollowTheRepairWithStandInSystemctlAndSocket)
{
    using Host = platform::SystemExtensionManager::Host;
    // The columns after the arrangement are whether the allow button shows, whether a password
    // will be asked for, and the last step's text. A filter that is merely switched off is the row
    // that needs the button but no password.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool allow;
        bool password;
        QString lastStep;
    } cases[] = {
        { "service disabled", [this] { serviceDisabled(); }, true, true,
            QStringLiteral("Quorvanel's website filter turns on") },
        { "service stopped",
            [this] {
                // Everything is set as working first and then just the activity answer is changed
                // to 3, so the service looks enabled but stopped.
                filterWorking();
                m_services.isActiveExit = 3;
            },
            true, true, QStringLiteral("The stopped website filter service starts again") },
        { "filter turned off", [this] { filterTurnedOff(); }, true, false,
            QStringLiteral("Quorvanel switches its running website filter on, without a password") },
        // Nothing can ask for the password: no steps, picture or button
        // promise one.
        { "no polkit",
            [this] {
                serviceDisabled();
                platform::SystemExtensionManager::shared().setHostForTesting(Host { true, false, true, false });
            },
            false, false, QStringLiteral("Quorvanel's website filter turns on") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the default host before each row, so a row that changes it may stand anywhere in
        // the table.
        platform::SystemExtensionManager::shared().setHostForTesting(Host {});
        c.arrange();
        refresh();
        BlockingSetupViewModel model;
        EXPECT_EQ(model.showAllowButton(), c.allow);
        // This and the two texts below are static and depend on the shared managers, not on the
        // model, which is why refresh() has to come before them.
        EXPECT_EQ(BlockingSetupViewModel::asksForPassword(), c.password);
        EXPECT_EQ(BlockingSetupViewModel::steps().last(), c.lastStep);
        if (c.allow) {
            // The two have to be opposites: the text says "no password" exactly when no prompt
            // will come.
            EXPECT_EQ(BlockingSetupViewModel::explanation().contains(QLatin1String("no password")), !c.password);
        }
        EXPECT_EQ(model.showCause(), !c.allow);
    }
}

TEST_F(BlockingSetupViewModelTest, FilterDroppingAfterTheAdvanceBringsTheStepsBackAndStillContinues)
{
    filterWorking();
    refresh();
    BlockingSetupViewModel model;
    QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
    model.appear();
    ASSERT_TRUE(waitUntil([&] { return model.showDone(); }, 1500));
    // The filter drops after the advance but before the delay has run out, so a continuation is
    // still pending.
    filterTurnedOff();
    refresh();
    EXPECT_TRUE(waitUntil([&] { return !model.showDone(); }, 1000)); // the steps page again
    // Both showDone() and showSteps() are false now. The drop takes back the done state but not
    // the advance, and the pending continuation is not cancelled either.
    EXPECT_FALSE(model.showSteps());
    EXPECT_TRUE(waitUntil([&] { return continued.count() == 1; }, 2000));
}

TEST_F(BlockingSetupViewModelTest, WhereTheCopyRunsDecidesInstallButtonsAndNote)
{
    struct Case {
        const char* name;
        bool developmentRun;
        bool installedCopy;
        int autoInstalls;
        bool allowButton;
        QString locationButton;
    };
    // autoInstalls is how many pkexec runs appear() alone may cause. An empty locationButton means
    // that neither the location block nor its note is shown; in the "build tree" row that depends
    // on whether this computer has an installed copy.
    const Case cases[] = {
        { "installed", false, true, 1, true, QString() },
        // The relaunch goes to the installed program, where there is one.
        { "build tree", true, false, 0, false,
            MacContentFilterManager::installedCopy().isEmpty() ? QString() : BlockingSetupViewModel::relaunchTitle() },
        { "elsewhere", false, false, 0, true, BlockingSetupViewModel::moveTitle() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serviceDisabled();
        m_services.pkexecExit = 126; // the password prompt dismissed
        // The counter lives in the fixture and would otherwise add up over the rows.
        m_services.pkexecRuns = 0;
        setLocation(c.developmentRun, c.installedCopy);
        refresh();
        BlockingSetupViewModel model;
        model.appear();
        EXPECT_TRUE(waitUntil([] { return !MacContentFilterManager::shared().isWorking(); }, 5000));
        // Where no install is expected the wait above ends at once, so this gives an unwanted one
        // a moment to show up in the count.
        settle(50);
        EXPECT_EQ(m_services.pkexecRuns.load(), c.autoInstalls);
        EXPECT_EQ(model.showAllowButton(), c.allowButton);
        EXPECT_EQ(model.showLocationBlock(), !c.locationButton.isEmpty());
        EXPECT_EQ(model.locationButtonTitle(), c.locationButton);
        EXPECT_EQ(model.locationNote().isEmpty(), c.locationButton.isEmpty());
        EXPECT_TRUE(model.isPolling()); // the poll runs wherever the copy is
        EXPECT_TRUE(model.showSteps());
        model.disappear();
        EXPECT_FALSE(model.isPolling());
    }
}

TEST_F(BlockingSetupViewModelTest, RefusedInstallShowsTheManagersSentenceAndAnEmptyOneShowsNoLine)
{
    serviceDisabled();
    // In this location appear() does not install by itself, so an error can come only from the
    // explicit request below.
    setLocation(false, false);
    refresh();
    BlockingSetupViewModel model;
    model.appear();
    EXPECT_EQ(MacContentFilterManager::shared().lastErrorDetail(), std::nullopt);
    EXPECT_FALSE(model.showError());

    // Created after appear(), so it counts just the changes that the request causes.
    QSignalSpy changed(&model, &BlockingSetupViewModel::stateChanged);
    model.allowWebsiteBlocking();
    ASSERT_TRUE(waitUntil([&] { return model.showError(); }, 2000));
    EXPECT_EQ(model.errorText(), MacContentFilterManager::shared().lastErrorDetailText());
    EXPECT_GT(changed.count(), 0);
    EXPECT_TRUE(model.showSteps());
}

TEST_F(BlockingSetupViewModelTest, ContinuingWithoutIsOfferedOnlyForACauseAndACancelledPromptStays)
{
    using Host = platform::SystemExtensionManager::Host;
    using Blocker = MacContentFilterManager::InstallBlocker;
    // In the three rows with a blocker one of the first three host flags is false, and the row's
    // name says which; {} keeps the default host. Only the row without a blocker expects a prompt.
    const struct {
        const char* name;
        Host host;
        Blocker blocker;
        bool allowButton;
        int autoInstalls;
    } cases[] = {
        // The user could install the filter and closed the prompt: no way on.
        { "prompt closed", {}, Blocker::none, true, 1 },
        { "no systemd", { false, true, true, false }, Blocker::noServiceManager, false, 0 },
        // Nothing can ask for the password, so nothing offers the prompt.
        { "no polkit", { true, false, true, false }, Blocker::noAuthority, false, 0 },
        { "no iptables", { true, true, false, false }, Blocker::noFirewallTools, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // continueWithoutFilter() stores this deferral, so it would carry over from one row to the
        // next.
        platform::UserDefaults::standard().removeObject(MacContentFilterManager::kSetupDeferredKey);
        serviceDisabled();
        m_services.pkexecExit = 126;
        m_services.pkexecRuns = 0;
        platform::SystemExtensionManager::shared().setHostForTesting(c.host);
        refresh();
        BlockingSetupViewModel model;
        QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
        model.appear();
        EXPECT_TRUE(waitUntil([] { return !MacContentFilterManager::shared().isWorking(); }, 5000));
        settle(50);
        EXPECT_EQ(m_services.pkexecRuns.load(), c.autoInstalls);
        EXPECT_EQ(model.causeText(), MacContentFilterManager::blockerText(c.blocker));
        EXPECT_EQ(model.showCause(), c.blocker != Blocker::none);
        EXPECT_EQ(model.showAllowButton(), c.allowButton);
        EXPECT_EQ(model.showContinueWithout(), c.blocker != Blocker::none);
        // The cause is said once, not again as the error line.
        EXPECT_NE(model.errorText(), model.causeText());
        // Called in every row, even where it is not offered: without a blocker it has to do
        // nothing, neither emit the signal nor store the deferral.
        model.continueWithoutFilter();
        EXPECT_EQ(continued.count(), c.blocker != Blocker::none ? 1 : 0);
        EXPECT_EQ(MacContentFilterManager::shared().isSetupDeferred(), c.blocker != Blocker::none);
        model.disappear();
    }
}

TEST_F(BlockingSetupViewModelTest, BusyLineSaysWhenTheStepWaitsForThePassword)
{
    serviceDisabled();
    m_services.pkexecExit = 126;
    // The prompt stays open for 1500 ms while the approval wait set next is only 300 ms. The 600
    // ms spent further down therefore end after the approval wait but before the prompt closes.
    m_services.pkexecDelayMs = 1500;
    MacContentFilterManager::shared().setApprovalWaitMs(300);
    BlockingSetupViewModel model;
    model.allowWebsiteBlocking();
    // The request has to have reached the prompt, since before that the busy line may still carry
    // its other text.
    ASSERT_TRUE(waitUntil([] { return MacContentFilterManager::shared().isInstallRequestLive(); }, 2000));
    EXPECT_TRUE(model.isWorking());
    EXPECT_EQ(model.busyText(), QString::fromUtf8("Waiting for the administrator password\u2026"));
    // Past the approval wait the prompt is still up, and so is the line.
    settle(600);
    EXPECT_TRUE(model.isWorking());
    EXPECT_TRUE(waitUntil([&] { return !model.isWorking(); }, 5000));
    // Once the prompt is closed the line falls back to its general text, so a later step does not
    // claim to wait for a password.
    EXPECT_EQ(model.busyText(), QString::fromUtf8("Checking with the system\u2026"));
}

} // namespace
