/*
 * Checks when the warning card is visible, which repair its button offers and what it says once
 * that repair has ended. A test arranges the fake daemon and service manager, calls refresh() so
 * that the shared filter manager takes in the new state, then reads the card. Repairs started by
 * primary() run through the same manager, so the tests wait for isWorking() to turn false before
 * they judge the outcome.
 */
#include "ui/website/FilterWarningCardModel.h"

#include "WebsiteFixture.h"

#include "platform/SystemExtensionManager.h"
#include "ui/website/BlockingSetupViewModel.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>
#include <QSignalSpy>

using testsupport::waitUntil;
using webblock::MacContentFilterManager;
using Action = FilterWarningCardModel::Action;

namespace {

class FilterWarningCardModelTest : public WebsiteFixture { };

TEST_F(FilterWarningCardModelTest, ShownOnlyWhileProtectionIsOnAndTheFilterIsKnownNotToRun)
{
    FilterWarningCardModel card;
    auto& filter = MacContentFilterManager::shared();

    setAdultSites(true);
    filter.restoreAsAtStart(); // state not resolved yet
    EXPECT_FALSE(card.isVisible());
    // The check at start has to end before the refresh below, so that the card is judged on a
    // resolved state.
    waitUntil([&filter] { return !filter.isInitialSyncRunning(); });
    refresh();
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.header(), QStringLiteral("Adult sites aren't being blocked right now"));

    setAdultSites(false);
    // No refresh() comes before this check: setAdultSites() reloads the protection manager, and
    // that alone has to hide the card.
    EXPECT_FALSE(card.isVisible());

    setAdultSites(true);
    filterWorking();
    refresh();
    EXPECT_FALSE(card.isVisible());

    serviceDisabled();
    // The disabled service would show the card for an installed copy, as it did above; the
    // development run has to win over it.
    setLocation(true, false); // a development run, whatever the filter does
    refresh();
    EXPECT_FALSE(card.isVisible());
}

// One button, the repair that works on this computer, and an instruction
// that says what it does; never a desktop settings page, which cannot start
// a root service.
TEST_F(FilterWarningCardModelTest, OneActionFollowsTheFiltersHealthWithStandInSystemctlAndSocket)
{
    setAdultSites(true);
    // A row changes just what its state needs, on top of what the loop resets. The first row moves
    // the copy while the service is still disabled from SetUp(), so it also proves that moving
    // comes before installing the service.
    const struct {
        const char* name;
        std::function<void()> arrange;
        Action primary;
        QString primaryTitle;
        QString instructionStart;
    } cases[] = {
        { "outside the programs folder", [this] { setLocation(false, false); }, Action::moveToApplications,
            QStringLiteral("Move to ") + MacContentFilterManager::shared().programsFolderText(),
            QStringLiteral("Click Move to ") },
        { "service disabled", [this] { serviceDisabled(); }, Action::installService,
            QStringLiteral("Turn on the filter service"),
            QStringLiteral("Click Turn on the filter service below and enter an administrator password") },
        { "filter turned off", [this] { filterTurnedOff(); }, Action::turnFilterOn, QStringLiteral("Turn filter on"),
            QStringLiteral("Click Turn filter on below. The filter's service is running, so no password") },
        { "service stopped",
            [this] {
                filterWorking();
                // systemctl is-active exits with 3 for a unit that is not running. The unit stays
                // enabled, so the repair is a start and not an install.
                m_services.isActiveExit = 3;
            },
            Action::startService, QStringLiteral("Start the filter service"),
            QStringLiteral("Click Start the filter service below and enter an administrator password") },
        { "daemon running without its rules",
            [this] {
                filterWorking();
                // Service and configuration are both fine here; the daemon's own report about its
                // rules is the one thing that marks the filter as broken.
                m_daemon->rules = "0";
                m_daemon->rulesProblem = "install-failed";
            },
            Action::turnFilterOn, QStringLiteral("Turn filter on"),
            QStringLiteral("Click Turn filter on below: Quorvanel hands the filter its list again") },
        { "no systemd",
            [this] {
                serviceDisabled();
                // The loop does not undo this host, so the row has to stay last. The checks after
                // the loop also build on it.
                platform::SystemExtensionManager::shared().setHostForTesting(
                    platform::SystemExtensionManager::Host { false, true, true, false });
            },
            Action::continueWithout, QStringLiteral("Continue without website blocking"),
            QStringLiteral("Until that is fixed, Quorvanel can go on without website blocking") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Location and rules are put back before a row runs, because the row before may have
        // changed them. Without this, the "0" rules of one row would leak into the next.
        setLocation(false, true);
        m_daemon->rules = "1";
        m_daemon->rulesProblem = "none";
        c.arrange();
        refresh();
        // Built after the refresh, so the card has to get its state from the manager at
        // construction and not from a change signal.
        FilterWarningCardModel card;
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.primaryAction(), c.primary);
        EXPECT_EQ(card.primaryTitle(), c.primaryTitle);
        EXPECT_TRUE(card.showActions());
        EXPECT_TRUE(card.primaryEnabled());
        // Only the start is compared, which leaves the rest of the wording free to change.
        EXPECT_TRUE(card.instruction().startsWith(c.instructionStart)) << card.instruction().toStdString();
        EXPECT_FALSE(card.instruction().contains(QLatin1String("Settings")));
        EXPECT_EQ(card.healthTitle(), MacContentFilterManager::shared().healthTitleText());
        EXPECT_FALSE(card.healthTitle().isEmpty());
        // A fresh card has started no repair, so the outcome of an earlier one must not show.
        EXPECT_TRUE(card.outcome().isEmpty());
    }

    // Past "Continue without website blocking" the cause stays and the
    // button goes: nothing here can help until the cause is gone.
    FilterWarningCardModel card;
    // Acts on the state left by the last row, where the button means going on without the filter.
    // The effect is checked at once, with no wait.
    card.primary();
    EXPECT_TRUE(MacContentFilterManager::shared().hasContinuedWithoutFilter());
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.primaryAction(), Action::none);
    EXPECT_FALSE(card.showActions());
    EXPECT_EQ(
        card.instruction(), QStringLiteral("Once that is fixed, Quorvanel offers the setup again at its next start."));
}

// The button starts the stopped service through the prompt; the card then
// says what happened: the prompt closed, or systemd's own reason.
TEST_F(FilterWarningCardModelTest, StartButtonRunsSystemctlStartThroughStandInPkexecAndSaysWhatHappened)
{
    setAdultSites(true);
    filterWorking();
    // Enabled but not running, the state in which the button offers a start.
    m_services.isActiveExit = 3;
    refresh();
    auto& filter = MacContentFilterManager::shared();
    FilterWarningCardModel card;
    ASSERT_EQ(card.primaryAction(), Action::startService);
    const QStringList start { QStringLiteral("systemctl"), QStringLiteral("start"),
        QString::fromLatin1(platform::SystemExtensionManager::kServiceName) };

    // pkexec exits with 126 when the user dismisses the password prompt, which the card has to
    // tell apart from a start that failed.
    m_services.pkexecExit = 126;
    // Keeps the prompt open for 300 ms, long enough to read the busy title and press the button
    // again before the run ends.
    m_services.pkexecDelayMs = 300;
    card.primary();
    EXPECT_EQ(card.primaryTitle(), QString::fromUtf8("Starting\u2026"));
    EXPECT_FALSE(card.primaryEnabled());
    card.primary(); // a second press starts nothing
    ASSERT_TRUE(waitUntil([&filter] { return !filter.isWorking(); }, 5000));
    // Still one run after two presses: the second came while the first was in progress and was
    // dropped.
    EXPECT_EQ(m_services.pkexecRuns.load(), 1);
    // The command handed to pkexec must be exactly these three words, because it would run as
    // root.
    EXPECT_EQ(m_services.pkexecCommand(), start);
    EXPECT_EQ(card.outcome(),
        QStringLiteral("The password prompt was closed, so the website filter's service is still stopped. Click "
                       "Start the filter service to try again."));
    EXPECT_TRUE(card.primaryEnabled());
    EXPECT_EQ(card.primaryTitle(), QStringLiteral("Start the filter service"));

    // An exit code other than 126 counts as a failed start, and the text from standard error is
    // shown on a second line after "systemctl: ".
    m_services.pkexecExit = 1;
    m_services.pkexecStandardError = "Job for quorvanel-content-filter.service failed.";
    card.primary();
    ASSERT_TRUE(waitUntil([&filter] { return !filter.isWorking(); }, 5000));
    EXPECT_EQ(card.outcome(),
        QStringLiteral("The website filter's service didn't start.\nsystemctl: Job for "
                       "quorvanel-content-filter.service failed."));

    m_services.pkexecExit = 0;
    card.primary();
    ASSERT_TRUE(waitUntil([&filter] { return !filter.isWorking(); }, 5000));
    EXPECT_TRUE(filter.isFilterActive());
    EXPECT_FALSE(card.isVisible());
    // The card is hidden by now, so the good news is read from the manager instead.
    EXPECT_EQ(filter.repairMessage(),
        QStringLiteral("The website filter's service started, and website blocking works again."));
}

TEST_F(FilterWarningCardModelTest, TurningOnDisablesOnlyTheFirstButtonUntilItEnds)
{
    setAdultSites(true);
    filterTurnedOff();
    refresh();
    auto& filter = MacContentFilterManager::shared();
    // The daemon below does not answer the save, so this timeout is what ends the work. At 400 ms
    // it falls well inside the 3000 ms wait; SetUp() restores the normal value for the next test.
    filter.setSaveTimeoutMs(400);
    m_daemon->hangOnSave = true;
    FilterWarningCardModel card;
    card.primary();
    ASSERT_TRUE(filter.isWorking());
    EXPECT_EQ(card.primaryTitle(), QString::fromUtf8("Turning on\u2026"));
    EXPECT_FALSE(card.primaryEnabled());
    card.primary(); // a second press starts nothing
    EXPECT_TRUE(waitUntil([&filter] { return !filter.isWorking(); }, 3000));
    // The save did not go through, so the filter is still off and the same repair is offered
    // again.
    EXPECT_TRUE(card.primaryEnabled());
    EXPECT_EQ(card.primaryTitle(), QStringLiteral("Turn filter on"));
}

// The daemon's word for a refused domain file reaches the card as one
// sentence naming the file and the cause: the card's whole content while the
// filter runs, one more line of the warning while it does not. A file that
// is read, or not written yet, says nothing.
TEST_F(FilterWarningCardModelTest, SaysWhyTheFilterRefusesItsDomainFile)
{
    setAdultSites(true);
    const QString path = MacContentFilterManager::shared().domainFilePath();
    // Pairs the daemon's word with the wording shown to the user. The last word is one the card
    // does not know; it has to fall back to the text for "unreadable" rather than show the raw
    // word.
    const std::pair<QByteArray, QString> causes[] = {
        { "symlink", QStringLiteral("it is a link to another file") },
        { "not-regular", QStringLiteral("it isn't an ordinary file") },
        { "wrong-owner", QStringLiteral("it belongs to another user") },
        { "too-large", QStringLiteral("it is too large") },
        { "not-text", QStringLiteral("it isn't text") },
        { "unreadable", QStringLiteral("it couldn't be read") },
        { "a-later-cause", QStringLiteral("it couldn't be read") },
    };
    for (const auto& [word, because] : causes) {
        SCOPED_TRACE(word.toStdString());
        // With the filter running, the refused file is the sole reason for the card to be visible,
        // so there is no health title and no repair button.
        filterWorking();
        m_daemon->fileProblem = word;
        refresh();
        FilterWarningCardModel card;
        ASSERT_TRUE(card.isVisible());
        EXPECT_EQ(card.header(), QStringLiteral("The website filter can't use its blocklist file"));
        // For "symlink" the sentence reads: the filter ignores its blocklist file (path) because
        // it is a link to another file. The prefix check allows more text after it.
        EXPECT_TRUE(card.fileProblem().startsWith(
            QStringLiteral("The website filter ignores its blocklist file (%1) because %2.").arg(path, because)))
            << card.fileProblem().toStdString();
        EXPECT_TRUE(card.healthTitle().isEmpty());
        EXPECT_FALSE(card.showActions());
    }

    // Changes the service and configuration but not fileProblem, so the last cause from the loop
    // still stands and has to appear beside the health warning.
    filterTurnedOff();
    refresh();
    FilterWarningCardModel card;
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.header(), QStringLiteral("Adult sites aren't being blocked right now"));
    EXPECT_FALSE(card.healthTitle().isEmpty());
    EXPECT_FALSE(card.fileProblem().isEmpty());
    EXPECT_TRUE(card.showActions());

    // Covers a file that was read, one not written yet, and an empty word from the daemon.
    for (const QByteArray word : { "none", "missing", "" }) {
        SCOPED_TRACE(word.toStdString());
        filterWorking();
        // Starts from a refused file so that the same card has something to clear; otherwise it
        // would be hidden already and the checks would prove nothing.
        m_daemon->fileProblem = "symlink";
        refresh();
        // Attached after the first refresh, so it counts just the change from "symlink" to the new
        // word.
        QSignalSpy changed(&card, &FilterWarningCardModel::changed);
        m_daemon->fileProblem = word;
        refresh();
        EXPECT_FALSE(card.isVisible());
        EXPECT_TRUE(card.fileProblem().isEmpty());
        EXPECT_GT(changed.count(), 0);
    }
}

} // namespace
