// The home screen's model over the real engine, focus settings and account
// manager on a private store, with the clock set by hand.
#include "HomeFixture.h"

#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "enforcement/MacShieldView.h"
#include "engine/MacProtectionEngine.h"
#include "platform/NotificationCenter.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "ui/focus/FocusScreenModel.h"
#include "ui/home/HomeViewModel.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <cstdio>

namespace {

using platform::UserDefaults;

class HomeViewModelTest : public HomeFixture {
protected:
    static qint64 cachedDays()
    {
        return UserDefaults::standard().integerForKey(enforcement::MacShieldView::kShownDaysKey);
    }
};

const BlocklistApp kDiscord { "discord", "Discord", "/apps/discord.desktop" };

TEST_F(HomeViewModelTest, ButtonNamesWhatIsBlockedAndUntilWhen)
{
    HomeViewModel home;
    home.appear();
    EXPECT_FALSE(home.isBlockingActive());
    EXPECT_EQ(home.buttonText(), QStringLiteral("Start blocking"));
    EXPECT_EQ(home.buttonAccessibleName(), QStringLiteral("Start blocking"));

    // Two apps under manual blocking.
    storeBlocklist({ BlocklistApp { "a", "A", "" }, BlocklistApp { "b", "B", "" } });
    ASSERT_FALSE(engine().turnOnAppBlocking());
    home.tick();
    EXPECT_EQ(home.buttonText(), QStringLiteral("Blocking A, B · Until turned off"));
    EXPECT_EQ(home.buttonAccessibleName(), QStringLiteral("Blocking A, B, Until turned off"));
    EXPECT_EQ(home.blockedIcons().size(), 2);
}

TEST_F(HomeViewModelTest, QuickBlockCountsAppsAndSitesWithTheTimeLeft)
{
    HomeViewModel home;
    home.appear();
    // Five apps and three sites in a quick block with 65 minutes left.
    ASSERT_FALSE(engine().startQuickBlock(65, { kFirefox, kMaps, kSteam, kTelegram, kDiscord },
        { QStringLiteral("a.example"), QStringLiteral("b.example"), QStringLiteral("c.example") }));
    home.tick();
    EXPECT_EQ(home.buttonText(), QStringLiteral("Blocking 5 apps + 3 sites · 1h 5m left"));
    EXPECT_EQ(home.blockedIcons().size(), HomeViewModel::kMaxIcons);
    EXPECT_FALSE(home.showsShieldPicture());
    advance(20 * 60 + 30);
    home.tick();
    EXPECT_EQ(home.blockingUntilText(), QStringLiteral("45m left"));
}

TEST_F(HomeViewModelTest, ACooldownBeforeAScheduleNamesOnlyTheCooldownsAppsAndEnd)
{
    // Switched off at 12:50; Sleep Mode (13:00 to 07:00, Steam and Firefox) has not
    // begun, so the button names what the cooldown holds until 13:05.
    storeBlocklist({ kFirefox }, { QStringLiteral("reddit.com") });
    storeSchedules({ schedule("Sleep Mode", 13, 7, { 0, 1, 2, 3, 4, 5, 6 }, { kSteam, kFirefox }) });
    advance(50 * 60);
    HomeViewModel home;
    home.appear();
    ASSERT_FALSE(engine().turnOnAppBlocking());
    ASSERT_TRUE(engine().turnOffAppBlocking());
    home.tick();
    EXPECT_EQ(home.buttonText(), QStringLiteral("Blocking Firefox + 1 site · 15m left"));
}

TEST_F(HomeViewModelTest, HoldWithNothingListedShowsTheShieldAndNamesAppsOrAdultSites)
{
    HomeViewModel home;
    setBlockingCooldownEnd(m_now.addSecs(600));
    home.appear();
    EXPECT_TRUE(home.isBlockingActive());
    EXPECT_TRUE(home.showsShieldPicture());
    EXPECT_TRUE(home.blockedIcons().isEmpty());
    EXPECT_EQ(home.blockingTargetsText(), QStringLiteral("Apps"));
    setAdultSites(true);
    EXPECT_EQ(home.blockingTargetsText(), QStringLiteral("Adult sites"));
    // The hold ends: nothing blocks any more.
    advance(601);
    home.tick();
    EXPECT_FALSE(home.isBlockingActive());

    // A reached daily limit blocks on its own.
    reachDailyLimit({ kSteam });
    home.tick();
    EXPECT_TRUE(home.isBlockingActive());
    EXPECT_EQ(home.blockingTargetsText(), QStringLiteral("Steam"));
}

TEST_F(HomeViewModelTest, StreakChangeCrossfadesAndAStaleCommitDoesNothing)
{
    signIn(m_now.addSecs(-7 * 86400 + 10));
    HomeViewModel home;
    home.appear();
    EXPECT_EQ(home.streakDays(), 6);
    EXPECT_EQ(home.baseImage(), QStringLiteral("house_0"));
    EXPECT_EQ(cachedDays(), 6);

    advance(20); // day 7: a new house
    home.tick();
    EXPECT_EQ(home.fadeImage(), QStringLiteral("house_7"));
    EXPECT_EQ(home.baseImage(), QStringLiteral("house_0"));
    EXPECT_EQ(cachedDays(), 7);

    // Before the first commit, the streak jumps to 30 (a new floor).
    testsupport::settle(200);
    signIn(m_now.addSecs(-86400), 30);
    EXPECT_EQ(home.fadeImage(), QStringLiteral("house_30"));
    testsupport::settle(HomeViewModel::kCrossfadeCommitMsecs - 200 + 80);
    // The first commit woke, found house_30 and left it alone.
    EXPECT_EQ(home.baseImage(), QStringLiteral("house_0"));
    EXPECT_EQ(home.fadeImage(), QStringLiteral("house_30"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return home.baseImage() == QStringLiteral("house_30"); }, 1000));
    EXPECT_TRUE(home.fadeImage().isEmpty());
    EXPECT_EQ(cachedDays(), 31);
}

TEST_F(HomeViewModelTest, ReduceMotionSwitchesTheHouseAtOnce)
{
    platform::ReduceMotion::shared().setOverride(true);
    signIn(m_now.addSecs(-7 * 86400 + 10));
    HomeViewModel home;
    home.appear();
    advance(20);
    home.tick();
    EXPECT_EQ(home.baseImage(), QStringLiteral("house_7"));
    EXPECT_TRUE(home.fadeImage().isEmpty());
    EXPECT_TRUE(home.reduceMotion());
}

TEST_F(HomeViewModelTest, OpenBlockingUsesTheHostOrTheSheetAndAnswersTheNotification)
{
    HomeViewModel home;
    QSignalSpy host(&home, &HomeViewModel::openBlockingRequested);
    home.appear();
    platform::NotificationCenter::defaultCenter().post(QLatin1String(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_TRUE(home.showFocus());
    EXPECT_EQ(host.count(), 0);
    // Already open: posting again changes nothing.
    QSignalSpy sheet(&home, &HomeViewModel::showFocusChanged);
    platform::NotificationCenter::defaultCenter().post(QLatin1String(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_EQ(sheet.count(), 0);
    home.setShowFocus(false);

    home.setHasHostAction(true);
    platform::NotificationCenter::defaultCenter().post(QLatin1String(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_EQ(host.count(), 1);
    EXPECT_FALSE(home.showFocus());

    // Not shown: the notification belongs to others.
    home.disappear();
    platform::NotificationCenter::defaultCenter().post(QLatin1String(platform::NotificationCenter::kOpenQuickBlock));
    EXPECT_EQ(host.count(), 1);
}

TEST_F(HomeViewModelTest, ShieldNoteCacheGetsTheTrimmedNoteOrNothing)
{
    signIn(m_now.addSecs(-3 * 86400), std::nullopt, {}, QStringLiteral("   "));
    HomeViewModel home;
    home.appear();
    EXPECT_TRUE(home.quote().isEmpty());
    EXPECT_EQ(UserDefaults::standard().stringValue(enforcement::MacShieldView::kPersonalWhyKey), QString());
    EXPECT_EQ(home.nextHouseText(), QStringLiteral("4 days to your next house"));

    signIn(m_now.addSecs(-3 * 86400), std::nullopt, {}, QStringLiteral(" For my kids \n"));
    EXPECT_EQ(home.quote(), QStringLiteral("“For my kids”"));
    EXPECT_EQ(UserDefaults::standard().stringValue(enforcement::MacShieldView::kPersonalWhyKey),
        QStringLiteral("For my kids"));
}

// The note's save turns the local guest into an account; the block that
// follows and reading the account back (as the window does when it comes to
// the front) leave the note on Home and in the shield's copy.
TEST_F(HomeViewModelTest, ANoteWrittenThenTheFirstBlockStaysOnHomeAndReachesTheShield)
{
    signIn(m_now.addSecs(-2 * 86400));
    HomeViewModel home;
    home.appear();
    const auto saved
        = QCoro::waitFor(MacLocalProfile::shared().saveReason(QStringLiteral("For my kids"), UserManager::shared()));
    ASSERT_FALSE(saved);
    testsupport::settle(20);
    EXPECT_EQ(home.quote(), QStringLiteral("“For my kids”"));
    EXPECT_EQ(UserDefaults::standard().stringValue(enforcement::MacShieldView::kPersonalWhyKey),
        QStringLiteral("For my kids"));

    storeBlocklist({ kFirefox });
    FocusScreenModel::setAnalytics(
        { [](const QString&, std::optional<int>, int) {}, [](const QString&, const QVariantMap&) {} });
    FocusScreenModel blocking;
    QCoro::waitFor(blocking.startBlocking());
    testsupport::settle(50);
    home.tick();
    EXPECT_EQ(home.quote(), QStringLiteral("“For my kids”")) << "after the start";
    EXPECT_TRUE(UserManager::shared().currentAuthUser().has_value()) << "signed in by the note's save";
    // The window coming back to the front reads the account again.
    QCoro::waitFor(UserManager::shared().restoreSession());
    testsupport::settle(50);
    home.tick();
    ASSERT_TRUE(home.isBlockingActive());
    EXPECT_EQ(home.quote(), QStringLiteral("“For my kids”"));
    EXPECT_EQ(
        MacLocalProfile::shared().effectiveReason(UserManager::shared().currentUser()), QStringLiteral("For my kids"));
    EXPECT_EQ(UserDefaults::standard().stringValue(enforcement::MacShieldView::kPersonalWhyKey),
        QStringLiteral("For my kids"));
}

// Run as a child: reads the note as the enforcer agent's shield does and
// prints each new value, until the note is gone again.
TEST_F(HomeViewModelTest, DISABLED_ShieldNoteReader)
{
    std::printf("ready\n");
    std::fflush(stdout);
    // Never read yet: the first reading is printed too.
    std::optional<std::optional<QString>> last;
    bool seenNote = false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20'000) {
        const std::optional<QString> note = enforcement::MacShieldView::cachedPersonalWhy();
        if (!last || *last != note) {
            std::printf("note %s\n", note ? qPrintable(*note) : "-");
            std::fflush(stdout);
            last = note;
            seenNote = seenNote || note.has_value();
        }
        if (seenNote && !note)
            return;
        QThread::msleep(20);
    }
    FAIL() << "the note never came and went";
}

// Without Home on screen, the shield of the agent (a second process reading
// the shared store) shows each note as it is set, edited and cleared.
TEST_F(HomeViewModelTest, TheAgentsShieldReadsTheNoteAsItIsSetEditedAndCleared)
{
    signIn(m_now.addSecs(-2 * 86400));
    QProcess agent;
    agent.setProcessEnvironment(testsupport::childEnvironment(home()));
    agent.start(testsupport::selfExecutable(),
        { QStringLiteral("--gtest_filter=*DISABLED_ShieldNoteReader"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(agent.waitForStarted());
    QByteArray out;
    const auto agentPrinted = [&](const QByteArray& line) {
        return testsupport::waitUntil(
                   [&] {
                       out += agent.readAllStandardOutput();
                       return out.contains(line + '\n') || agent.state() == QProcess::NotRunning;
                   },
                   10'000)
            && out.contains(line + '\n');
    };
    ASSERT_TRUE(agentPrinted("note -")) << out.constData();
    for (const QString& note : { QStringLiteral("  For my kids\n"), QStringLiteral("For me"), QStringLiteral(" ") }) {
        ASSERT_FALSE(QCoro::waitFor(MacLocalProfile::shared().saveReason(note, UserManager::shared())));
        const QString shown = note.trimmed();
        EXPECT_TRUE(agentPrinted("note " + (shown.isEmpty() ? QByteArray("-") : shown.toUtf8()))) << qPrintable(
            note) << "\n" << out.constData();
        out.clear();
    }
    agent.waitForFinished(5000);
    EXPECT_EQ(agent.exitCode(), 0) << out.constData();
}

TEST_F(HomeViewModelTest, WithoutAUserTheFirstHouseAndSevenDaysToGo)
{
    HomeViewModel home;
    home.appear();
    EXPECT_EQ(home.streakDays(), 0);
    EXPECT_EQ(home.baseImage(), QStringLiteral("house_0"));
    EXPECT_EQ(home.nextHouseText(), QStringLiteral("7 days to your next house"));
}

} // namespace
