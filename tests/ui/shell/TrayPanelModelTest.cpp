/*
 * Drives the tray panel's model against the shared blocklist, schedule, engine and passcode
 * objects, with the clock pinned so that countdown texts can be compared exactly. The first test
 * checks the static text functions and needs no fixture. The others run in a temporary home, put
 * an app, folder, schedule or PIN in place where they need one, build a panel, act on it, and read
 * the effect back from the panel and from the engine or store behind it. Those objects outlive a
 * single test, so a test that leaves a schedule or wrong PIN tries in them clears these at its
 * end.
 */
#include "ui/shell/TrayPanelModel.h"

#include "EveryNightSchedule.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeLockViewModel.h"

#include <QSignalSpy>

namespace {

// The expected clock texts are worked out from this instant: 600 seconds later must read 10:10.
const QDateTime kLocalNow = QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime);

TEST(TrayPanelTextsTest, HeaderAndStatusTexts)
{
    EXPECT_EQ(TrayPanelModel::houseDaysFor(kLocalNow.addDays(-3), 30, kLocalNow), 33) << "floor day adds to the streak";
    // One second short of 24 hours counts as 0 days although the start lies on the previous
    // calendar date, so elapsed time is what counts and it rounds down.
    EXPECT_EQ(TrayPanelModel::houseDaysFor(kLocalNow.addSecs(-86399), std::nullopt, kLocalNow), 0);
    EXPECT_EQ(TrayPanelModel::houseDaysFor(QDateTime(), 0, kLocalNow), 0) << "no streak, no floor";
    // Two days ahead must give 0, not -2.
    EXPECT_EQ(TrayPanelModel::houseDaysFor(kLocalNow.addDays(2), std::nullopt, kLocalNow), 0)
        << "a start in the future";

    struct Days {
        int days;
        const char* clean;
        const char* next;
    };
    // The countdown runs to the next threshold: 0, 1 and 2 count towards day 7, 33 towards day 60
    // (60 - 33 = 27) and 89 towards day 90. From 90 on nothing is left to count to. Only exactly 1
    // takes the singular.
    const Days days[] = {
        { 0, "days clean", "7d to next house" },
        { 1, "day clean", "6d to next house" },
        { 2, "days clean", "5d to next house" },
        { 33, "days clean", "27d to next house" },
        { 89, "days clean", "1d to next house" },
        { 90, "days clean", "Every house unlocked" },
        { 400, "days clean", "Every house unlocked" },
    };
    for (const Days& d : days) {
        EXPECT_EQ(TrayPanelModel::daysCleanTextFor(d.days), QString::fromUtf8(d.clean)) << d.days;
        EXPECT_EQ(TrayPanelModel::nextHouseTextFor(d.days), QString::fromUtf8(d.next)) << d.days;
    }

    // The engine's far-future date stands for a block with no end and must read the same as a
    // missing end, never as a huge number of hours.
    EXPECT_EQ(TrayPanelModel::statusBadgeTextFor(MacProtectionEngine::distantFuture(), kLocalNow),
        QStringLiteral("Until off"));
    EXPECT_EQ(TrayPanelModel::statusBadgeTextFor(std::nullopt, kLocalNow), QStringLiteral("Until off"));
    EXPECT_EQ(TrayPanelModel::statusSubtitleFor(std::nullopt, kLocalNow), QStringLiteral("Blocked until turned off"));
    EXPECT_EQ(TrayPanelModel::statusBadgeTextFor(kLocalNow.addSecs(65), kLocalNow), QStringLiteral("1:05"));
    // The format changes at exactly 86400 seconds: one second less still shows as a running clock,
    // a full day shows as hours.
    EXPECT_EQ(TrayPanelModel::statusBadgeTextFor(kLocalNow.addSecs(86399), kLocalNow), QStringLiteral("23:59:59"));
    EXPECT_EQ(TrayPanelModel::statusBadgeTextFor(kLocalNow.addSecs(86400), kLocalNow), QStringLiteral("24h left"));
    // Only the start is compared, which leaves out the AM/PM mark that follows the time.
    EXPECT_TRUE(TrayPanelModel::statusSubtitleFor(kLocalNow.addSecs(600), kLocalNow)
                    .startsWith(QStringLiteral("Blocked until 10:10")));
    EXPECT_EQ(TrayPanelModel::quickBlockLabel(15), QStringLiteral("15m"));
    EXPECT_EQ(TrayPanelModel::quickBlockLabel(60), QStringLiteral("1h"));
}

class TrayPanelModelTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        // The home has to exist before the blocklist and the engine load, or they would read what
        // lies outside it. The clock is pinned before the engine restores, so whatever it judges
        // by time sees 10:00.
        IsolatedHome::SetUp();
        platform::Clock::setNow(kLocalNow);
        MacBlocklistManager::shared().load();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    void TearDown() override
    {
        // The clock setting is global to the process; left pinned, it would carry over into later
        // tests.
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static BlocklistApp chat()
    {
        BlocklistApp app;
        app.id = QStringLiteral("org.example.Chat");
        app.name = QStringLiteral("Chat");
        app.path = QStringLiteral("/usr/share/applications/org.example.Chat.desktop");
        return app;
    }
    // Asks the engine and not the panel, so a panel that merely displays a block, or hides one, is
    // caught.
    static bool blockRunning()
    {
        return !MacProtectionEngine::shared().activeQuickBlocks(platform::Clock::now()).isEmpty();
    }

    TrayPanelModel::Sources sources()
    {
        TrayPanelModel::Sources s;
        return s;
    }
};

// An app that sits only in a folder is enough for the panel to offer its buttons, yet it is not in
// the apps count and the engine starts no block for it. The panel must pass that refusal on as a
// hint.
TEST_F(TrayPanelModelTest, FolderOnlyBlocklistOffersButtonsAndShowsTheEnginesRefusal)
{
    BlocklistFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("Social");
    folder.apps = { chat() };
    MacBlocklistManager::shared().saveFolder(folder);
    TrayPanelModel panel(sources());
    EXPECT_TRUE(panel.hasAppsToBlock());
    EXPECT_EQ(panel.appsCountText(), QStringLiteral("0 apps"));

    panel.quickBlock(30);
    EXPECT_EQ(panel.blockHint(), QStringLiteral("Choose an app first."));
    EXPECT_FALSE(blockRunning());
}

TEST_F(TrayPanelModelTest, QuickBlockReachesTheEngineAndClearsAnEarlierHint)
{
    MacBlocklistManager::shared().setBlocked(chat(), true);
    TrayPanelModel panel(sources());
    EXPECT_EQ(panel.appsCountText(), QStringLiteral("1 app"));
    EXPECT_FALSE(panel.blockingActive());
    panel.quickBlock(15);
    EXPECT_TRUE(panel.blockHint().isEmpty());
    ASSERT_TRUE(blockRunning());
    EXPECT_TRUE(panel.blockingActive()) << "the status card replaces the quick-block card";
    // Exactly 15:00 because the pinned clock does not move between the start of the block and this
    // reading.
    EXPECT_EQ(panel.statusBadgeText(), QStringLiteral("15:00"));
    EXPECT_EQ(panel.blockedAppNames(), QStringList { QStringLiteral("Chat") });
    EXPECT_EQ(panel.blockedAppIds(), QStringList { chat().id }) << "the status card shows their icons";

    // The same apps for a shorter time: the engine refuses, the hint says why.
    panel.quickBlock(15);
    // With the clock standing still, the second request would end at 10:15 like the running block,
    // so it adds no time.
    EXPECT_FALSE(panel.blockHint().isEmpty());
}

TEST_F(TrayPanelModelTest, ACooldownBeforeAScheduleReadsAsTheCooldownAlone)
{
    // App blocking switched off at 10:50 while a schedule from 11:00 to 07:00
    // covers the same app: only the 15-minute cooldown blocks now.
    MacFocusSessionSettings::shared().reloadFromDefaults();
    MacBlocklistManager::shared().setBlocked(chat(), true);
    const MacSchedule night = everyNightSchedule(11, 7, { chat().id });
    // The results read in opposite senses: add() and turnOnAppBlocking() must give a false value
    // here, turnOffAppBlocking() a true one.
    ASSERT_FALSE(MacScheduleManager::shared().add(night));
    platform::Clock::setNow(kLocalNow.addSecs(50 * 60));
    auto& engine = MacProtectionEngine::shared();
    ASSERT_FALSE(engine.turnOnAppBlocking());
    ASSERT_TRUE(engine.turnOffAppBlocking());

    TrayPanelModel panel(sources());
    EXPECT_TRUE(panel.blockingActive());
    // 10:50 plus 15 minutes is 11:05, five minutes into the schedule. Were the two joined, the end
    // would be 07:00 next morning and the badge 20:10:00.
    EXPECT_EQ(panel.statusBadgeText(), QStringLiteral("15:00"));
    EXPECT_EQ(panel.statusSubtitle(), QStringLiteral("Blocked until 11:05 AM"));
    EXPECT_EQ(panel.blockedAppNames(), QStringList { QStringLiteral("Chat") });
    // SetUp reloads the blocklist and the engine but not the schedule manager, so the schedule is
    // taken out by hand.
    MacScheduleManager::shared().deleteSchedule(night.id);
}

// The panel checks the PIN with the application's passcode store (in a
// temporary home with the file keychain), wrong tries included.
TEST_F(TrayPanelModelTest, WithThePasscodeLockOnAChangeWaitsForTheRightPin)
{
    auto& store = MacPasscodeManager::shared();
    store.setIterations(1000);
    store.reloadFromStore();
    QFuture<bool> set = store.setPasscode(QStringLiteral("1234"));
    // QFuture::result() blocks on an unfinished future, so the bounded wait comes first and a
    // stuck store fails the test instead of hanging it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return set.isFinished(); }, 20000));
    ASSERT_TRUE(set.result());

    MacBlocklistManager::shared().setBlocked(chat(), true);
    TrayPanelModel panel(sources());
    panel.setPasscodeRequired(true);
    // A PIN check finishes after submitPasscode() has returned, so the result may be read only
    // once checkingPasscode() is false. For a PIN too short to be checked the wait ends at once.
    const auto answer = [&](const char* pin) {
        panel.submitPasscode(QString::fromUtf8(pin));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !panel.checkingPasscode(); }, 20000));
    };

    // The request is held, not dropped: the right PIN further down starts this block without a
    // second quickBlock() call.
    panel.quickBlock(15);
    EXPECT_TRUE(panel.awaitingPasscode());
    EXPECT_FALSE(blockRunning()) << "nothing changes before the passcode";
    answer("0000");
    EXPECT_EQ(panel.passcodeError(), PasscodeLockViewModel::kWrongPasscode);
    EXPECT_FALSE(blockRunning()) << "a wrong PIN changes nothing";
    EXPECT_TRUE(panel.awaitingPasscode());
    answer("12");
    EXPECT_EQ(panel.passcodeError(), PasscodeLockViewModel::kWrongPasscode) << "too short, never checked";
    // Still 1, from "0000": the short PIN shows the same error but does not count as a try.
    EXPECT_EQ(store.wrongAttempts(), 1);
    answer("1234");
    EXPECT_FALSE(panel.awaitingPasscode());
    EXPECT_TRUE(panel.passcodeError().isEmpty());
    EXPECT_TRUE(blockRunning());
    EXPECT_EQ(store.wrongAttempts(), 0);

    panel.setAppBlocking(false);
    EXPECT_TRUE(panel.awaitingPasscode());
    panel.cancelPasscode();
    EXPECT_FALSE(panel.awaitingPasscode());

    // The panel is no way around the lock screen's wait after wrong tries.
    panel.setAppBlocking(false);
    // The right PIN has set the count back to 0, so it takes the full kFreeAttempts wrong tries to
    // start a wait. The pinned clock then keeps that wait from running out during the next check.
    for (int i = 0; i < MacPasscodeManager::kFreeAttempts; ++i)
        answer("0000");
    ASSERT_GT(store.secondsToWait(), 0);
    answer("1234");
    EXPECT_TRUE(panel.passcodeError().startsWith(QStringLiteral("Too many wrong passcodes.")))
        << panel.passcodeError().toStdString();
    EXPECT_TRUE(panel.awaitingPasscode()) << "the right PIN waits too";
    panel.cancelPasscode();
    store.clearWrongAttempts();
}

TEST_F(TrayPanelModelTest, ARunningWaitShowsWhenThePromptOpensAndCountsDown)
{
    auto& store = MacPasscodeManager::shared();
    store.setIterations(1000);
    store.reloadFromStore();
    QFuture<bool> set = store.setPasscode(QStringLiteral("1234"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return set.isFinished(); }, 20000));
    // The tries go straight into the store, so the panel built afterwards has to learn of the wait
    // from there.
    for (int i = 0; i < MacPasscodeManager::kFreeAttempts; ++i)
        store.recordWrongAttempt();
    ASSERT_EQ(store.secondsToWait(), 30);

    MacBlocklistManager::shared().setBlocked(chat(), true);
    TrayPanelModel panel(sources());
    panel.setPasscodeRequired(true);
    panel.quickBlock(15);
    ASSERT_TRUE(panel.awaitingPasscode());
    EXPECT_EQ(panel.passcodeError(), PasscodeLockViewModel::waitTextFor(30)) << "shown before any PIN is typed";

    // 12 of the 30 seconds have passed, which leaves 18; at 31 seconds the wait is over and the
    // line must be empty, not negative.
    platform::Clock::setNow(kLocalNow.addSecs(12));
    panel.refresh();
    EXPECT_EQ(panel.passcodeError(), PasscodeLockViewModel::waitTextFor(18));
    platform::Clock::setNow(kLocalNow.addSecs(31));
    panel.refresh();
    EXPECT_TRUE(panel.passcodeError().isEmpty()) << "the line goes when the wait is over";
    panel.cancelPasscode();
    store.clearWrongAttempts();
}

TEST_F(TrayPanelModelTest, WithoutAppsTheSwitchLeadsToTheMainWindowsBlockingPage)
{
    TrayPanelModel panel(sources());
    // A spy records only what is emitted after it is made, so both come before the switch is used.
    QSignalSpy front(&panel, &TrayPanelModel::mainWindowRequested);
    QSignalSpy posted(&platform::NotificationCenter::defaultCenter(), &platform::NotificationCenter::posted);
    panel.setAppBlocking(true);
    EXPECT_EQ(front.count(), 1);
    // Must hold before first() is read below, which is not allowed on an empty list.
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.first().first().toString(), QStringLiteral("Quorvanel.macOpenQuickBlock"));
    EXPECT_FALSE(MacProtectionEngine::shared().isAppBlockingOn());
}

} // namespace
