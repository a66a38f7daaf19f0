/*
 * Drives the focus screen's model without any QML, over the real engine and managers. A test
 * usually plants a blocklist, schedule or length in the store, calls the model, then checks three
 * things: what the engine now blocks, what hint or title the model shows, and whether it asked to
 * close. Analytics and connecting go through static hooks on the model, which the fixture replaces
 * with recorders. Those hooks capture the fixture, so they are installed before the model is made
 * and cleared after it is destroyed. Expected times count from the frozen noon in m_now.
 */
#include "ui/focus/FocusScreenModel.h"

#include "FocusFixture.h"

#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <memory>

namespace {

// One report of a started block. Minutes is empty for a block without an end, and the defaulted
// comparison lets a test compare whole lists of events.
struct BlockEvent {
    QString type;
    std::optional<int> minutes;
    int apps;
    bool operator==(const BlockEvent&) const = default;
};

class FocusScreenModelTest : public FocusFixture {
protected:
    void SetUp() override
    {
        FocusFixture::SetUp();
        m_events.clear();
        m_captures.clear();
        m_connects = 0;
        FocusScreenModel::setAnalytics({
            [this](const QString& t, std::optional<int> m, int a) {
                m_events.append({ t, m, a });
            },
            [this](const QString& e, const QVariantMap& p) {
                m_captures.append({ e, p });
            },
        });
        // Counts the request and then really connects the engine, so tests can check both how
        // often the model asked and that the status became active.
        FocusScreenModel::setConnect([this]() -> QCoro::Task<> {
            ++m_connects;
            co_await MacProtectionEngine::shared().connect();
        });
        m_model = std::make_unique<FocusScreenModel>();
    }
    void TearDown() override
    {
        // The model goes first, while its hooks are still in place; the hooks then go before the
        // members they capture.
        m_model.reset();
        FocusScreenModel::setAnalytics({});
        FocusScreenModel::setConnect({});
        FocusFixture::TearDown();
    }
    // Writes the store without any range check, so a test can plant lengths the screen doesn't
    // offer. No reload follows: the tests read the new title straight after this call.
    void setLength(int minutes)
    {
        platform::UserDefaults::standard().setInteger(FocusScreenModel::kQuickBlockMinutesKey, minutes);
    }
    // Runs Start to its end; whether the screen asked to close.
    bool start()
    {
        // The spy must exist before startBlocking runs, because the close request is emitted
        // during that call.
        QSignalSpy closed(m_model.get(), &FocusScreenModel::closeRequested);
        QCoro::waitFor(m_model->startBlocking());
        // Checked here so that every use of this helper proves the starting flag drops again,
        // after a refusal as well as after a success.
        EXPECT_FALSE(m_model->isStarting());
        // Exactly one request counts, so a screen that asked to close twice would read as false.
        return closed.count() == 1;
    }

    std::unique_ptr<FocusScreenModel> m_model;
    QList<BlockEvent> m_events;
    QList<std::pair<QString, QVariantMap>> m_captures;
    int m_connects = 0;
};

// With no length stored, Start takes the path without an end time. A refusal has to leave no
// trace: no event and no session in the engine.
TEST_F(FocusScreenModelTest, NothingChosenStaysWithAHint)
{
    EXPECT_FALSE(start());
    EXPECT_EQ(m_model->hint(), QStringLiteral("Choose at least one app, or turn on adult sites."));
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(engine().quickBlockSessions().isEmpty());
}

TEST_F(FocusScreenModelTest, TimedStartBlocksReportsConnectsAndCloses)
{
    storeBlocklist({ kFirefox, kMaps }, { "reddit.com" });
    setLength(30);
    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Start Quick Block · 30m"));
    EXPECT_TRUE(start());
    ASSERT_EQ(engine().activeQuickBlocks(m_now).size(), 1);
    // 30 minutes are 1800 seconds, so the block ends at 12:30.
    EXPECT_EQ(engine().activeQuickBlocks(m_now).first().endDate, m_now.addSecs(1800));
    EXPECT_EQ(engine().blockedAppIDs(m_now), (QSet<QString> { kFirefox.id, kMaps.id }));
    EXPECT_EQ(m_events, (QList<BlockEvent> { { "quick_block", 30, 2 } }));
    EXPECT_EQ(m_connects, 1);
    EXPECT_EQ(engine().status(), ProtectionStatus::active);
    // Already connected: a second, longer block does not connect again.
    setLength(45);
    // 45 minutes reach past the running block's 12:30 end. A shorter choice for the same apps
    // would be refused and start() would return false.
    EXPECT_TRUE(start());
    EXPECT_EQ(m_connects, 1);
}

TEST_F(FocusScreenModelTest, TimedStartRefusedByTheEngineStays)
{
    // Only adult sites: no app and no domain for a quick block.
    setAdultSites(true);
    setLength(15);
    EXPECT_FALSE(start());
    EXPECT_EQ(m_model->hint(), QStringLiteral("Choose an app first."));
    // The same apps already blocked for longer.
    storeBlocklist({ kFirefox });
    setLength(45);
    ASSERT_TRUE(start());
    // From 12:00 this would end at 12:15, before the running block's 12:45, so it is refused and
    // the hint names the later end.
    setLength(15);
    EXPECT_FALSE(start());
    EXPECT_EQ(m_model->hint(),
        QStringLiteral("These apps are already blocked until 12:45 PM. Pick a longer time to extend."));
    // The one event belongs to the 45-minute start; neither refusal reported anything.
    EXPECT_EQ(m_events.size(), 1);
}

TEST_F(FocusScreenModelTest, UntilOffTurnsOnThenAddsOnlyNewApps)
{
    storeBlocklist({ kFirefox });
    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Start blocking"));
    EXPECT_TRUE(start());
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_EQ(m_events, (QList<BlockEvent> { { "manual", std::nullopt, 1 } }));

    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Add chosen apps to the block"));
    // The blocklist hasn't changed since blocking went on, so there is nothing to add and the
    // screen stays open with a hint.
    EXPECT_FALSE(start());
    EXPECT_EQ(m_model->hint(),
        QStringLiteral("Apps are already blocked until you turn blocking off. Choose more apps or pick a schedule."));

    // Maps is the one new app. The running block takes it in and keeps Firefox, and the screen
    // closes.
    storeBlocklist({ kFirefox, kMaps });
    EXPECT_TRUE(start());
    EXPECT_EQ(engine().manualBlockedAppIDs(), (QSet<QString> { kFirefox.id, kMaps.id }));
    EXPECT_EQ(m_events.size(), 1) << "adding apps sends no event";
}

TEST_F(FocusScreenModelTest, WhileACooldownRunsTheButtonSaysItTurnsBlockingOnUntilOff)
{
    storeBlocklist({ kFirefox });
    // The two calls read opposite ways: turning on gives an empty result when it is accepted,
    // while turning off gives a true one. Going on and off again is what starts the cooldown.
    ASSERT_FALSE(engine().turnOnAppBlocking());
    ASSERT_TRUE(engine().turnOffAppBlocking());
    m_model->tick();
    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Block until turned off"));
    // Starting during the cooldown brings manual blocking back instead of being refused.
    EXPECT_TRUE(start());
    EXPECT_TRUE(engine().manualAppBlockingOn());
}

TEST_F(FocusScreenModelTest, UntilOffOnlyAdultSitesClosesUnlessALockHolds)
{
    setAdultSites(true);
    // Adult sites alone are enough to close the screen, but no app block began, so no event is
    // sent.
    EXPECT_TRUE(start());
    EXPECT_TRUE(m_events.isEmpty());
    // 9 to 17 on day 3 covers the frozen Wednesday noon, so the schedule now holds apps and the
    // same press is refused.
    storeSchedules({ schedule("Work", 9, 17, { 3 }, { kFirefox }) });
    EXPECT_FALSE(start());
    EXPECT_EQ(m_model->hint(), QStringLiteral("Apps are blocked until the schedule ends at 5:00 PM."));
}

TEST_F(FocusScreenModelTest, StoredLengthOutsideTheChoicesReadsAndRunsAsStored)
{
    storeBlocklist({ kFirefox });
    setLength(90);
    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Start Quick Block · 1h 30m"));
    EXPECT_TRUE(start());
    // 90 minutes are 5400 seconds: the stored value is used in full, not rounded to an offered
    // length.
    EXPECT_EQ(engine().activeQuickBlocks(m_now).first().endDate, m_now.addSecs(5400));
    // A negative length counts as no length, so the title is one for blocking without an end. The
    // block from above is still running, hence this wording and not "Start blocking".
    setLength(-5);
    EXPECT_EQ(m_model->startButtonTitle(), QStringLiteral("Block until turned off")) << "the quick block still runs";
}

// The host may destroy the page as soon as it is asked to close, or while
// connect is still awaited: the block still starts and nothing of the
// destroyed screen is touched.
TEST_F(FocusScreenModelTest, ScreenDestroyedWhileConnectingIsLeftAlone)
{
    storeBlocklist({ kFirefox });
    setLength(30);
    bool connected = false;
    // The 30 ms timer keeps connect pending long enough to destroy the model in the middle of it.
    // The hook writes to a local of this test, so the test must wait for it before returning.
    FocusScreenModel::setConnect([&connected]() -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(30);
        co_await timer;
        connected = true;
    });
    // Unlike startBlocking, this isn't awaited: it returns while connecting is still under way.
    m_model->start();
    EXPECT_TRUE(m_model->isStarting());
    EXPECT_EQ(m_model->startButtonLabel(), QStringLiteral("Starting…"));
    m_model->start(); // a second press while starting does nothing
    m_model.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return connected; }));
    testsupport::settle(20);
    // One block proves both that the second press added nothing and that destroying the screen
    // didn't undo the first.
    EXPECT_EQ(engine().activeQuickBlocks(m_now).size(), 1);

    m_model = std::make_unique<FocusScreenModel>();
    // Deletes the model from inside its own signal, while startBlocking is still running. Calling
    // release() empties the pointer first, so the later reset in TearDown doesn't delete it again.
    QObject::connect(m_model.get(), &FocusScreenModel::closeRequested, [this] { delete m_model.release(); });
    // Has to be longer than the 30-minute block still running, or Start would be refused and the
    // close request would not come.
    setLength(45);
    QCoro::waitFor(m_model->startBlocking());
    testsupport::settle(10);
}

TEST_F(FocusScreenModelTest, StrictConfirmationClosesAndReportsDays)
{
    m_model->setShowStrictWarning(true);
    // One call does it all: it closes the warning, turns strict mode on in the engine and captures
    // one event with the number of days.
    m_model->enableStrictMode(7);
    EXPECT_FALSE(m_model->showStrictWarning());
    EXPECT_TRUE(engine().isStrictModeActive());
    ASSERT_EQ(m_captures.size(), 1);
    EXPECT_EQ(m_captures.first().first, QStringLiteral("mac_strict_mode_enabled"));
    EXPECT_EQ(m_captures.first().second, (QVariantMap { { "days", 7 } }));
    EXPECT_TRUE(m_model->isStrictModeActive());
}

TEST_F(FocusScreenModelTest, TabsClearTheHintAndHideTheFooterOffFocus)
{
    EXPECT_EQ(FocusScreenModel::tabFromTitle("Rules"), FocusScreenModel::RulesTab);
    // Titles match by exact case; an unknown one gives an empty result and not a default tab.
    EXPECT_EQ(FocusScreenModel::tabFromTitle("rules"), std::nullopt);
    EXPECT_EQ(m_model->selectedTab(), FocusScreenModel::FocusTab);
    EXPECT_TRUE(m_model->footerVisible());
    m_model->setHint(QStringLiteral("Something"));
    // selectTab drops the hint, whereas showRulesTab below keeps it. Off the Focus tab the footer
    // shows only while there is a hint.
    m_model->selectTab(FocusScreenModel::SchedulesTab);
    EXPECT_FALSE(m_model->hasHint());
    EXPECT_FALSE(m_model->footerVisible());
    m_model->setHint(QStringLiteral("Refused"));
    EXPECT_TRUE(m_model->footerVisible());
    m_model->showRulesTab();
    EXPECT_EQ(m_model->selectedTab(), FocusScreenModel::RulesTab);
    EXPECT_TRUE(m_model->hasHint()) << "the strict badge keeps the hint";
}

TEST_F(FocusScreenModelTest, TabBadgesFollowScheduleLimitAndFilter)
{
    EXPECT_EQ(m_model->tabBadges(), (QVariantList { false, false, false }));
    storeSchedules({ schedule("Work", 9, 17, { 3 }, { kFirefox }) });
    reachDailyLimit({ kSteam });
    m_model->tick();
    // The order is Focus, Schedules, Rules. The schedule covers Wednesday noon and the limit is
    // reached today, so the last two are set.
    EXPECT_EQ(m_model->tabBadges(), (QVariantList { false, true, true }));
    // Adult sites meant to be blocked while the known filter does not run.
    setAdultSites(true);
    // Setup left the filter known and not running, so wanting adult sites blocked is enough for
    // this badge. It is read without a tick.
    EXPECT_TRUE(m_model->tabBadge(FocusScreenModel::FocusTab));
}

TEST_F(FocusScreenModelTest, ScheduleHintGoesOnceNoScheduleHoldsApps)
{
    storeSchedules({ schedule("Work", 9, 13, { 3 }, { kFirefox }) });
    m_model->setHint(QStringLiteral("Apps are blocked until the schedule ends at 1:00 PM."));
    m_model->tick();
    EXPECT_TRUE(m_model->hasHint());
    // 3600 seconds lead to exactly 13:00. The end hour is no longer part of the schedule, so the
    // hint goes at that moment and not a minute later.
    advance(3600);
    m_model->tick();
    EXPECT_FALSE(m_model->hasHint());
    // The tick clears only hints about a schedule; this one has another cause and must survive.
    m_model->setHint(QStringLiteral("Choose an app first."));
    m_model->tick();
    EXPECT_TRUE(m_model->hasHint());
}

TEST_F(FocusScreenModelTest, SavingAScheduleThatBlocksNowConnects)
{
    // Day 4 is tomorrow, so nothing is blocked now. The settle before the check gives a wrongly
    // started connect time to show up.
    auto later = schedule("Tomorrow", 6, 8, { 4 }, { kFirefox });
    m_model->scheduleSaved(later);
    testsupport::settle(10);
    EXPECT_EQ(m_connects, 0);
    auto now = schedule("Now", 11, 14, { 3 }, { kFirefox });
    m_model->setHint(QStringLiteral("old"));
    m_model->scheduleSaved(now);
    EXPECT_FALSE(m_model->hasHint());
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_connects == 1; }));
    ASSERT_TRUE(
        testsupport::waitUntil([] { return MacProtectionEngine::shared().status() == ProtectionStatus::active; }));
    m_model->scheduleSaved(now);
    testsupport::settle(10);
    EXPECT_EQ(m_connects, 1) << "already active";
    auto held = later;
    // A hold makes a schedule count as blocking now, even outside its hours: Thursday's schedule
    // is held until 12:01 today.
    held.holdUntil = m_now.addSecs(60);
    // Without this the engine would still be active, and saving would not connect whatever the
    // hold says.
    QCoro::waitFor(MacProtectionEngine::shared().disconnect(true));
    m_model->scheduleSaved(held);
    EXPECT_TRUE(testsupport::waitUntil([&] { return m_connects == 2; }));
}

TEST_F(FocusScreenModelTest, LoweringTheLimitAsksWithBothLabels)
{
    storeBlocklist({ kFirefox });
    // An empty result means the limit was accepted.
    ASSERT_FALSE(MacFocusSessionSettings::shared().turnOnDailyLimit(60));
    m_model->askLowerLimit(30);
    EXPECT_TRUE(m_model->showLowerConfirm());
    EXPECT_EQ(m_model->lowerLimitMessage(),
        QStringLiteral("This will lower today's daily limit from 1 hour to 30 minutes immediately."));
    m_model->cancelLowerLimit();
    EXPECT_EQ(MacFocusSessionSettings::shared().limitMinutes(), 60);
    // The message words 25 as "25m" but 30 as "30 minutes", so both label forms are covered.
    m_model->askLowerLimit(25);
    EXPECT_EQ(m_model->lowerLimitMessage(),
        QStringLiteral("This will lower today's daily limit from 1 hour to 25m immediately."));
    // Asking again replaces the pending 25, and confirming applies the latest value. Until then
    // the limit stays at 60, as the cancelled request showed.
    m_model->askLowerLimit(30);
    m_model->confirmLowerLimit();
    EXPECT_EQ(MacFocusSessionSettings::shared().limitMinutes(), 30);
    EXPECT_FALSE(m_model->showLowerConfirm());
    EXPECT_FALSE(m_model->pendingLowerMinutes());
}

TEST_F(FocusScreenModelTest, RefusedLimitAppsOpenTheLockAlertTitledByState)
{
    // With nothing locked the alert falls back to a general title and message.
    EXPECT_EQ(m_model->lockAlertTitle(), QStringLiteral("Locked"));
    EXPECT_EQ(m_model->lockAlertMessageText(), QStringLiteral("This setting is locked right now."));
    reachDailyLimit({ kSteam, kMaps });
    EXPECT_EQ(m_model->dailyLimitPickerSubtitle(),
        QStringLiteral(
            "Daily limit reached — locked apps stay blocked and unlock at midnight. You can still add more."));
    // The list leaves out Steam, which is locked for today, so the save is refused and the same
    // text goes to both the hint and the alert.
    m_model->saveDailyLimitApps(QList<BlocklistApp> { kMaps });
    const QString refusal = QStringLiteral("You reached your daily limit — these apps stay blocked and unlock at "
                                           "midnight. You can't remove them until then.");
    EXPECT_EQ(m_model->hint(), refusal);
    EXPECT_TRUE(m_model->showLockAlert());
    EXPECT_EQ(m_model->lockAlertTitle(), QStringLiteral("Daily Limit Reached"));
    EXPECT_EQ(m_model->lockAlertMessageText(), refusal);
    m_model->closeTopmost();
    EXPECT_FALSE(m_model->showLockAlert());
    // The title follows the state of the limit, not the alert, so closing the alert doesn't change
    // it.
    EXPECT_EQ(m_model->lockAlertTitle(), QStringLiteral("Daily Limit Reached"));

    // Both locked apps are still in the list and Firefox is only added, so the save is accepted
    // and the old hint goes.
    m_model->saveDailyLimitApps(QList<BlocklistApp> { kSteam, kMaps, kFirefox });
    EXPECT_FALSE(m_model->hasHint());
    EXPECT_FALSE(m_model->showLockAlert());
}

TEST_F(FocusScreenModelTest, EscapeClosesTheTopmostFirstThenTheScreen)
{
    QSignalSpy closed(m_model.get(), &FocusScreenModel::closeRequested);
    // All four are opened at once, so each closeTopmost has to pick one: the lock alert, the
    // blocklist, the filter help, then the strict warning. The screen itself is asked to close
    // only when none is left.
    m_model->setShowStrictWarning(true);
    m_model->setShowFilterHelp(true);
    m_model->setShowBlocklist(true);
    m_model->showLock(QStringLiteral("Locked"), QStringLiteral("No"));
    m_model->closeTopmost();
    EXPECT_FALSE(m_model->showLockAlert());
    EXPECT_TRUE(m_model->showBlocklist());
    m_model->closeTopmost();
    EXPECT_FALSE(m_model->showBlocklist());
    EXPECT_TRUE(m_model->showFilterHelp());
    m_model->closeTopmost();
    EXPECT_FALSE(m_model->showFilterHelp());
    EXPECT_TRUE(m_model->showStrictWarning());
    m_model->closeTopmost();
    EXPECT_FALSE(m_model->showStrictWarning());
    EXPECT_EQ(closed.count(), 0);
    m_model->closeTopmost();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(FocusScreenModelTest, AddAppsPickerAddsToTheRunningBlockOnly)
{
    ASSERT_FALSE(engine().startQuickBlock(30, { kFirefox }, {}));
    // The picker takes the block's id as text without braces.
    const QString id = engine().activeQuickBlocks(m_now).first().id.toString(QUuid::WithoutBraces);
    m_model->addAppsToQuickBlock(id);
    ASSERT_TRUE(m_model->isAddingAppsToQuickBlock());
    EXPECT_EQ(m_model->addAppsSelection(), QStringList { kFirefox.id });
    // Only Maps is passed, as the plain map QML would send. Firefox must still be in the block
    // afterwards, so saving adds to the block's apps and doesn't replace them.
    m_model->saveAddedApps({ QVariantMap { { "id", kMaps.id }, { "name", kMaps.name }, { "path", kMaps.path } } });
    EXPECT_FALSE(m_model->isAddingAppsToQuickBlock());
    EXPECT_EQ(engine().activeQuickBlocks(m_now).first().appBundleIDs, (QSet<QString> { kFirefox.id, kMaps.id }));
}

} // namespace
