/*
 * Ticks the focus settings by hand and checks what each tick asks of the app blocker and the usage
 * tracker. One code path is tested in two roles: a process with the "--quorvanel-enforcer"
 * argument acts as the agent, one without it as the window. The fakes write into one global
 * record, which the fixture clears after a first settling tick, so a test counts its own ticks.
 * Time comes from a clock the tests set and advance, a heartbeat file plays a living agent, and a
 * small script records each agent start. Reloads caused by notices come later, so those tests must
 * run the event loop.
 */
#include "engine/MacFocusSessionSettings.h"

#include "FocusSettingsStore.h"
#include "engine/AppBlockerBridge.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacTimeLimitManager.h"
#include "engine/SettingsBroadcast.h"
#include "engine/UsageSource.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>

using platform::Clock;
using platform::EnforcerProcess;
using platform::UserDefaults;
using S = MacFocusSessionSettings;

namespace {

// What the ticker asked of the app blocker and the usage tracker, which live
// in a higher layer and are not linked into the engine's tests.
struct Calls {
    int blockerStart = 0, blockerStop = 0, sweeps = 0, frontmost = 0;
    int usageStart = 0, usageStop = 0, usageLoad = 0;
    // A state, not a count: the fake's start() and stop() flip it, and tests set it directly to
    // stage a tracker that is already counting.
    bool usageRunning = false;
    // Seconds used today by app id. An id that was never credited reads as 0, since value()
    // returns a default and inserts nothing.
    QHash<QString, double> credited;
};
Calls g_calls;

class RecordingUsage final : public testsupport::StandInUsageTracking {
public:
    double secondsToday(const QString& id) override { return g_calls.credited.value(id); }
    bool isRunning() override { return g_calls.usageRunning; }
    void load() override { ++g_calls.usageLoad; }
    void start() override
    {
        ++g_calls.usageStart;
        g_calls.usageRunning = true;
    }
    void stop() override
    {
        ++g_calls.usageStop;
        g_calls.usageRunning = false;
    }
};

class CountingBlocker final : public testsupport::StandInAppBlocking {
public:
    void start() override { ++g_calls.blockerStart; }
    void stop() override { ++g_calls.blockerStop; }
    void enforceRunningApps() override { ++g_calls.sweeps; }
    void handleFrontmostApplication() override { ++g_calls.frontmost; }
};

// The fakes are static because only their addresses are handed over, and they must outlive each
// test. They hold no state of their own, so replacing g_calls is enough to start afresh.
void installFakeLayers()
{
    static RecordingUsage usage;
    static CountingBlocker blocker;
    g_calls = Calls {};
    UsageSource::install(&usage);
    AppBlockerBridge::install(&blocker);
}

void processEvents()
{
    // Each pass is limited to 20 ms, so the whole pump lasts about 60 ms. That delivers queued
    // work but stays far below the one second between reloads, which the flood test relies on.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class FocusTickerTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library pick up the new TZ. The date below lies before the switch to summer
        // time, so 10:00 local is 09:00 UTC.
        tzset();
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        platform::ProcessInfo::setArguments({ QStringLiteral("test") });
        installFakeLayers();
        // A spawned agent only leaves a line here.
        m_agentScript = home() + QStringLiteral("/agent.sh");
        QFile script(m_agentScript);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // $0 is the script's own path, so each run appends one line to agent.sh.ran, and spawns()
        // can count runs by counting newlines.
        script.write("#!/bin/sh\necho started >> \"$0.ran\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EnforcerProcess::setExecutablePath(m_agentScript);
        // The throttle is shared by the whole process; without the reset, a start in an earlier
        // test could hold back the first one here.
        EnforcerProcess::resetSpawnThrottle();
        store().setInteger(S::kMinutesKey, 60);
        store().setData(S::kDailyLimitAppsKey, "[]");
        store().setData(S::kDailyLimitAppsCacheKey, "[]");
        reloadManagers();
        focus().tick();
        // Drops what the first tick did. It also sets usageRunning back to false, so a test begins
        // with a tracker that is not counting.
        g_calls = Calls {};
    }

    // The fakes stay installed until the settings have been called for the last time, and the base
    // class cleans up last.
    void TearDown() override
    {
        EnforcerProcess::setExecutablePath(QString());
        // Stops the settings' own timer should a test have started it.
        focus().startWithExternalTicker();
        if (m_fakeAgent.state() != QProcess::NotRunning) {
            m_fakeAgent.kill();
            // Waits for the killed child to exit, so that the QProcess is not destroyed while its
            // child still runs.
            m_fakeAgent.waitForFinished();
        }
        platform::ProcessInfo::setArguments({ QStringLiteral("test") });
        UsageSource::install(nullptr);
        AppBlockerBridge::install(nullptr);
        IsolatedHome::TearDown();
    }

    // A living process with a fresh heartbeat in the agent's file.
    void beatAsAgent()
    {
        m_fakeAgent.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        ASSERT_TRUE(m_fakeAgent.waitForStarted());
        platform::Paths::ensureDirectory(platform::Paths::supportDirectory());
        QFile file(EnforcerProcess::supportFilePath(QString::fromLatin1(EnforcerProcess::kPidFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stamp must come from the test clock, because real time could be far from it. For the
        // moment set in SetUp the second line reads 1773133200.000.
        const double stamp = double(Clock::now().toMSecsSinceEpoch()) / 1000.0;
        file.write(QByteArray::number(m_fakeAgent.processId()) + '\n' + QByteArray::number(stamp, 'f', 3) + '\n');
        file.close();
        // Proves that the file is accepted as a heartbeat, so a wrong format fails here and not
        // later as a puzzling count. A failed ASSERT leaves only this helper; the calling test
        // goes on.
        ASSERT_TRUE(EnforcerProcess::isEnforcerAlive());
    }

    // Counts scripts that have run, not starts that were requested, so it can lag behind a tick.
    // Before the first run there is no file, which means 0.
    int spawns() const
    {
        QFile ran(m_agentScript + QStringLiteral(".ran"));
        if (!ran.open(QIODevice::ReadOnly))
            return 0;
        return int(ran.readAll().count('\n'));
    }

    bool waitForSpawns(int count) const
    {
        return testsupport::waitUntilBlocking([&] { return spawns() >= count; });
    }

    void turnOnLimit(int minutes)
    {
        MacBlocklistManager::shared().setBlocked(BlocklistApp { kApp, QStringLiteral("Chat"), QString() }, true);
        ASSERT_EQ(
            focus().setDailyLimitApps({ BlocklistApp { kApp, QStringLiteral("Chat"), QString() } }), std::nullopt);
        ASSERT_EQ(focus().turnOnDailyLimit(minutes), std::nullopt);
    }

    QString m_agentScript;
    QProcess m_fakeAgent;
};

TEST_F(FocusTickerTest, WindowWithLiveAgentYieldsBlockingAndCountingAndMirrorsUsage)
{
    beatAsAgent();
    g_calls.usageRunning = true;
    // The second round shows that yielding is repeated: the fake tracker is already stopped by
    // then, yet stop() is expected again.
    for (int i = 1; i <= 2; ++i) {
        focus().tick();
        EXPECT_EQ(g_calls.blockerStop, i);
        EXPECT_EQ(g_calls.usageStop, i);
        EXPECT_EQ(g_calls.usageLoad, i) << "the stored totals are mirrored on every tick";
    }
    EXPECT_EQ(g_calls.blockerStart + g_calls.usageStart + g_calls.sweeps, 0);
    EXPECT_EQ(spawns(), 0) << "a live agent is not started twice";
}

TEST_F(FocusTickerTest, WindowWithoutAgentBlocksAndCountsItselfAndStartsAnAgent)
{
    // Nothing is wanted: counting only, no agent.
    focus().tick();
    EXPECT_EQ(g_calls.usageStart, 1);
    EXPECT_EQ(g_calls.blockerStart, 0);
    EXPECT_EQ(g_calls.sweeps, 1);
    EXPECT_EQ(g_calls.usageLoad, 0);
    // A start that should not happen cannot be waited for, so a fixed pause gives a stray script
    // time to leave its line.
    QThread::msleep(200);
    EXPECT_EQ(spawns(), 0);

    // A quick block wants blocking: the window blocks and starts an agent,
    // at most once every two seconds.
    ASSERT_EQ(MacProtectionEngine::shared().startQuickBlock(30, {}, { QStringLiteral("example.org") }), std::nullopt);
    // Comes before any further tick: turning on the quick block must itself lead to the first
    // start.
    ASSERT_TRUE(waitForSpawns(1));
    const int before = spawns();
    focus().tick();
    focus().tick();
    // A lower bound, as starts made before these two ticks are counted too.
    EXPECT_GE(g_calls.blockerStart, 2);
    QThread::msleep(300);
    EXPECT_EQ(spawns(), before);
    // The test clock moves 2100 ms, just past the two seconds, so the next tick may start an agent
    // again.
    Clock::advance(2100);
    focus().tick();
    EXPECT_TRUE(waitForSpawns(before + 1));
}

TEST_F(FocusTickerTest, AgentReloadsEveryStoreSilentlyAndSweepsOnEachTick)
{
    // The role is looked up at tick time, so changing the arguments in mid-test is enough to
    // switch it.
    platform::ProcessInfo::setArguments({ QStringLiteral("test"), QStringLiteral("--quorvanel-enforcer") });
    // Written behind the managers' backs, as the window's process would.
    store().setInteger(S::kAppDurationKey, 3600);
    store().setBool(MacContentProtectionManager::kEnabledKey, true);
    store().setInteger(S::kMinutesKey, 45);
    focus().tick();
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 3600);
    EXPECT_EQ(focus().limitMinutes(), 45);
    EXPECT_TRUE(MacContentProtectionManager::shared().isEnabled());
    EXPECT_FALSE(isReloadingSharedState());
    EXPECT_EQ(g_calls.sweeps, 1);
    EXPECT_EQ(g_calls.usageLoad, 1);
    // The agent never hands its work to anyone.
    EXPECT_EQ(g_calls.usageStop + g_calls.blockerStop + g_calls.usageStart, 0);
    // A counting tracker keeps its own totals.
    g_calls.usageRunning = true;
    focus().tick();
    // Still 1: loading the stored totals now would overwrite what the running tracker has counted.
    EXPECT_EQ(g_calls.usageLoad, 1);
    EXPECT_EQ(g_calls.sweeps, 2);
    EXPECT_EQ(spawns(), 0);
}

TEST_F(FocusTickerTest, SettingsNoticesFromOthersReloadLaterOwnAreIgnored)
{
    struct Case {
        QString sender;
        bool reloads;
    };
    const QList<Case> cases { { QString::number(platform::ProcessInfo::pid()), false }, { QString(), true },
        { QStringLiteral("1"), true }, { QStringLiteral("not a pid"), true } };
    // Grows by 1800 each round (1800, 3600, 5400, 7200), so a reload always shows as a new value.
    // The first one is not loaded in its own round, as that notice carries this process's own pid.
    int value = 1800;
    for (const Case& c : cases) {
        store().setInteger(S::kAppDurationKey, value);
        const int before = focus().appBlockingCooldownSeconds();
        focus().handleSettingsChanged(c.sender);
        EXPECT_EQ(focus().appBlockingCooldownSeconds(), before) << "never inside the observer";
        processEvents();
        if (c.reloads)
            EXPECT_TRUE(testsupport::waitUntil([&] { return focus().appBlockingCooldownSeconds() == value; }, 3000))
                << c.sender.toStdString();
        else
            EXPECT_EQ(focus().appBlockingCooldownSeconds(), before);
        value += 1800;
    }
}

// A flood of notices costs one reload a second, not one each: the ones
// right after a reload wait for the next.
TEST_F(FocusTickerTest, NoticesRightAfterAReloadShareTheNextOne)
{
    store().setInteger(S::kAppDurationKey, 3600);
    focus().handleSettingsChanged(QString());
    ASSERT_TRUE(testsupport::waitUntil([] { return focus().appBlockingCooldownSeconds() == 3600; }, 3000));
    // Stored before the flood, so a reload that came too early would show 5400 in the check after
    // the pump.
    store().setInteger(S::kAppDurationKey, 5400);
    for (int i = 0; i < 10000; ++i)
        focus().handleSettingsChanged(QStringLiteral("1"));
    processEvents();
    EXPECT_EQ(focus().appBlockingCooldownSeconds(), 3600) << "reloaded again at once";
    EXPECT_TRUE(testsupport::waitUntil([] { return focus().appBlockingCooldownSeconds() == 5400; }, 3000));
}

TEST_F(FocusTickerTest, CooldownThatEndedDuringSleepEndsAtWake)
{
    focus().start();
    ASSERT_TRUE(focus().startBlockingCooldown());
    ASSERT_TRUE(focus().blockingUnlocksAt());
    // The cast comes before the multiplication because an int would overflow from 2,147,484
    // seconds on. With a cooldown of 3600 the clock moves 3,660,000 ms, one minute past the end.
    Clock::advance(qint64(focus().appBlockingCooldownSeconds()) * 1000 + 60000);
    platform::SleepWakeMonitor::shared().postDidWake();
    processEvents();
    EXPECT_FALSE(focus().blockingUnlocksAt());
    // The stored end must go as well, or a later reload could bring the finished cooldown back.
    EXPECT_FALSE(store().contains(S::kBlockingUnlockKey));
    // start() again restarts the timer but never adds a second observer.
    focus().start();
    store().setInteger(S::kAppDurationKey, 7200);
    focus().handleSettingsChanged(QString());
    EXPECT_TRUE(testsupport::waitUntil([] { return focus().appBlockingCooldownSeconds() == 7200; }, 3000));
}

// Whichever process ticks first after the end releases the apps the cooldown
// held; in the agent its every-second reload must not swallow the end.
TEST_F(FocusTickerTest, EndedCooldownReleasesManualAppsInEitherRole)
{
    for (const bool agent : { false, true }) {
        // Both rounds are set up in the window's role; the agent's role is taken on only for the
        // tick that finds the cooldown over.
        platform::ProcessInfo::setArguments({ QStringLiteral("test") });
        auto& engine = MacProtectionEngine::shared();
        MacBlocklistManager::shared().setBlocked(BlocklistApp { kApp, QStringLiteral("Chat"), QString() }, true);
        ASSERT_EQ(engine.turnOnAppBlocking(), std::nullopt);
        ASSERT_TRUE(engine.turnOffAppBlocking()) << "starts the cooldown";
        ASSERT_TRUE(focus().blockingUnlocksAt());
        ASSERT_EQ(engine.manualBlockedAppIDs(), QSet<QString> { kApp });

        Clock::advance(qint64(focus().appBlockingCooldownSeconds()) * 1000 + 1000);
        if (agent)
            platform::ProcessInfo::setArguments({ QStringLiteral("test"), QStringLiteral("--quorvanel-enforcer") });
        focus().tick();
        EXPECT_FALSE(focus().blockingUnlocksAt()) << "agent: " << agent;
        EXPECT_TRUE(engine.manualBlockedAppIDs().isEmpty()) << "agent: " << agent;
        // Reads the state back from the store, which shows that the release was saved and not just
        // made in memory.
        engine.restoreFromDefaults();
        EXPECT_TRUE(engine.manualBlockedAppIDs().isEmpty()) << "agent: " << agent;
    }
}

TEST_F(FocusTickerTest, ReachingTheLimitSweepsAndHandlesTheFrontAppOnce)
{
    turnOnLimit(15);
    g_calls.sweeps = g_calls.frontmost = 0;
    focus().tick();
    EXPECT_EQ(g_calls.frontmost, 0);

    // Exactly the limit, 15 minutes or 900 seconds: reaching it is enough, it need not be
    // exceeded.
    g_calls.credited[kApp] = 15 * 60;
    const int sweepsBefore = g_calls.sweeps;
    focus().tick();
    EXPECT_TRUE(focus().isDailyLimitReached());
    EXPECT_EQ(g_calls.frontmost, 1);
    EXPECT_EQ(g_calls.sweeps, sweepsBefore + 2) << "the regular sweep and the one for the new lock";
    // The credited time is unchanged, so the limit stays reached and the front app must not be
    // handled again.
    focus().tick();
    EXPECT_EQ(g_calls.frontmost, 1) << "only when the hold state changes";
}

} // namespace
