#include "engine/MacProtectionEngine.h"

#include "engine/AppBlockerBridge.h"
#include "engine/ContentFilterBridge.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacReclaimedTracker.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include "EngineSamples.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>
#include <functional>

using platform::UserDefaults;

namespace {

using testsupport::waitUntil;

using E = MacProtectionEngine;

// What the engine asked of the app blocker and the content filter. Those
// live in higher layers (the filter needs a root daemon), so these tests
// record the calls instead of making them.
struct Recorder {
    // Writes counts every handover to the filter, failed ones included, so it can be larger than
    // the number of pushes.
    int starts = 0, stops = 0, sweeps = 0, writes = 0;
    QStringList pushes;
    bool failWrite = false;
    // Delays write number 1 only, which keeps a pass in flight long enough for a test to act
    // during it. Zero means no delay.
    int holdFirstWriteMs = 0;
};

Recorder* s_rec = nullptr;

class RecordingBlocker final : public testsupport::StandInAppBlocking {
public:
    void start() override { ++s_rec->starts; }
    void stop() override { ++s_rec->stops; }
    void enforceRunningApps() override { ++s_rec->sweeps; }
};

class RecordingFilter final : public testsupport::StandInContentFiltering {
public:
    QCoro::Task<bool> handOverDomainList(bool force) override
    {
        // Counted before the wait below, so a test that sees writes reach 1 knows the pass is
        // inside this call. The local copy keeps the number for the label even if the counter
        // moves during the wait.
        const int n = ++s_rec->writes;
        if (n == 1 && s_rec->holdFirstWriteMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(s_rec->holdFirstWriteMs));
        if (s_rec->failWrite)
            co_return false;
        // A forced handover gets a trailing mark: the second one reads "pass2\n" when unforced and
        // "pass2\n!" when forced. Comparing pushes therefore also checks the force flag.
        s_rec->pushes << QStringLiteral("pass%1\n").arg(n) + (force ? QStringLiteral("!") : QString());
        co_return true;
    }
};

class MacProtectionEngineReconcileWithRecordingBridgesTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // One test adds the enforcer argument, which changes what a disconnect does, so the plain
        // list is put back here and in TearDown.
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        m_rec = Recorder {};
        s_rec = &m_rec;
        AppBlockerBridge::install(&m_blocker);
        ContentFilterBridge::install(&m_filter);

        // The managers load before the engine restores, because the restore may take apps from the
        // blocklist held in memory.
        MacBlocklistManager::shared().load();
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        engine().restoreFromDefaults();
        settle();
        // Whatever earlier steps left behind (creation, a previous test) ends inactive.
        if (engine().status() != ProtectionStatus::inactive) {
            engine().requestReconcile();
            settle();
        }
        ASSERT_EQ(engine().status(), ProtectionStatus::inactive);
        // Drops what the setup's own passes recorded. The assignment fills the same object, so
        // s_rec still points to it.
        m_rec = Recorder {};
    }
    void TearDown() override
    {
        AppBlockerBridge::install(nullptr);
        ContentFilterBridge::install(nullptr);
        s_rec = nullptr;
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }
    static E& engine() { return E::shared(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
    static void settle()
    {
        // Gives a queued pass the chance to begin. Without this, the wait below could find nothing
        // running yet and end at once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A timeout leaves only this helper; the calling test carries on with its own checks.
        ASSERT_TRUE(waitUntil([] { return !engine().isReconciling(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static void reconcileNow()
    {
        engine().requestReconcile();
        settle();
    }
    // Switches the wish for protection through storage alone. The manual switch is on in both
    // cases; what differs is the blocklist, which holds Firefox or nothing. Since the stored
    // manual apps are removed, the restore takes them from the blocklist, so an empty one leaves
    // the switch on with nothing to block.
    static void wantBlocking(bool want)
    {
        Blocklist b;
        if (want) {
            b.blockedAppBundleIDs = { kFirefox.id };
            b.blockedAppsCache = { kFirefox };
        }
        defaults().setData(MacBlocklistManager::kStorageKey, b.encode());
        MacBlocklistManager::shared().load();
        defaults().setBool(E::kManualAppsKey, true);
        defaults().removeObject(E::kManualAppIDsKey);
        defaults().removeObject(E::kManualAppsCacheKey);
        engine().restoreFromDefaults();
        ASSERT_EQ(engine().shouldBeActive(), want);
    }

    Recorder m_rec;
    RecordingBlocker m_blocker;
    RecordingFilter m_filter;
};

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, ARequestRunsOnePassAndEnds)
{
    engine().requestReconcile();
    EXPECT_EQ(m_rec.writes, 0) << "the pass runs from the event loop, not inside the request";
    settle();
    EXPECT_EQ(m_rec.writes, 1);
    EXPECT_FALSE(engine().isReconciling());
    EXPECT_FALSE(engine().needsAnotherReconcile());
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, RequestsDuringAPassCostOneMorePass)
{
    // Holds the first pass inside the filter for 200 ms, so the ten requests below arrive while it
    // is still running.
    m_rec.holdFirstWriteMs = 200;
    engine().requestReconcile();
    ASSERT_TRUE(waitUntil([this] { return m_rec.writes == 1; }));
    ASSERT_TRUE(engine().isReconciling());
    for (int i = 0; i < 10; ++i)
        engine().requestReconcile();
    settle();
    // The ten requests fold into one: write 1 belongs to the pass in flight and write 2 to the
    // single pass after it.
    EXPECT_EQ(m_rec.writes, 2);
    EXPECT_FALSE(engine().isReconciling());
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, ConnectsWhenWantedThenRefreshesWithoutReconnecting)
{
    wantBlocking(true);
    reconcileNow();
    EXPECT_EQ(engine().status(), ProtectionStatus::active);
    EXPECT_EQ(m_rec.starts, 1);
    EXPECT_EQ(m_rec.sweeps, 1);
    // The connect started the protected period, which goes on through the refresh.
    const auto period = MacReclaimedTracker::shared().sessionStart();
    EXPECT_TRUE(period.has_value());
    EXPECT_EQ(m_rec.pushes, QStringList { "pass1\n" });

    reconcileNow();
    EXPECT_EQ(engine().status(), ProtectionStatus::active);
    EXPECT_EQ(m_rec.starts, 2);
    EXPECT_EQ(m_rec.sweeps, 2);
    // The refresh calls start() again, so the start count cannot show a reconnect. An unchanged
    // period start does.
    EXPECT_EQ(MacReclaimedTracker::shared().sessionStart(), period);
    EXPECT_EQ(m_rec.pushes, (QStringList { "pass1\n", "pass2\n" }));
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, DisconnectsWhenNothingIsWantedAndClearsTheStoredSwitch)
{
    // Screens see every step of connecting and disconnecting.
    QList<ProtectionStatus> seen;
    // Declared after the list, so it is destroyed first and the slot can't write to a list that is
    // gone.
    QObject listening; // ends the connection with the test
    QObject::connect(&engine(), &MacProtectionEngine::statusChanged, &listening,
        [&seen] { seen << MacProtectionEngine::shared().status(); });
    wantBlocking(true);
    reconcileNow();
    ASSERT_EQ(engine().status(), ProtectionStatus::active);
    EXPECT_EQ(seen, (QList<ProtectionStatus> { ProtectionStatus::activating, ProtectionStatus::active }));

    wantBlocking(false);
    // Restoring an empty blocklist does not turn the switch off. The disconnecting pass does, in
    // memory and in storage.
    ASSERT_TRUE(engine().manualAppBlockingOn());
    seen.clear();
    reconcileNow();
    EXPECT_EQ(seen, (QList<ProtectionStatus> { ProtectionStatus::deactivating, ProtectionStatus::inactive }));
    EXPECT_EQ(engine().status(), ProtectionStatus::inactive);
    EXPECT_EQ(m_rec.stops, 1);
    EXPECT_FALSE(MacReclaimedTracker::shared().sessionStart().has_value()) << "the protected period ended";
    EXPECT_FALSE(engine().manualAppBlockingOn());
    EXPECT_EQ(defaults().boolValue(E::kManualAppsKey), false);

    // Inactive and nothing wanted: only a sweep and a fresh list.
    const int sweeps = m_rec.sweeps, writes = m_rec.writes;
    reconcileNow();
    EXPECT_EQ(m_rec.stops, 1);
    EXPECT_EQ(m_rec.sweeps, sweeps + 1);
    EXPECT_EQ(m_rec.writes, writes + 1);
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, TheAgentsDisconnectLeavesTheStoredSwitchAlone)
{
    // With this argument the process acts as the agent: the status still ends inactive, but the
    // switch stays on.
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QStringLiteral("--quorvanel-enforcer") });
    wantBlocking(true);
    reconcileNow();
    ASSERT_EQ(engine().status(), ProtectionStatus::active);

    wantBlocking(false);
    reconcileNow();
    EXPECT_EQ(engine().status(), ProtectionStatus::inactive);
    EXPECT_TRUE(engine().manualAppBlockingOn());
    EXPECT_EQ(defaults().boolValue(E::kManualAppsKey), true);
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, AFailedDomainFileStillLeavesProtectionConnected)
{
    // A failing handover is counted before it returns and adds no push, so one write without
    // pushes means it was tried once.
    m_rec.failWrite = true;
    wantBlocking(true);
    reconcileNow();
    EXPECT_EQ(engine().status(), ProtectionStatus::active);
    EXPECT_EQ(m_rec.starts, 1);
    EXPECT_EQ(m_rec.writes, 1);
    EXPECT_TRUE(m_rec.pushes.isEmpty());
}

TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, AnExpiryThatEndsNothingRequestsNothing)
{
    engine().enableStrictMode(1);
    settle();
    // Enabling strict mode may have caused passes of its own; only those caused by the expiry
    // should count.
    m_rec = Recorder {};
    engine().expire(platform::Clock::now());
    settle();
    EXPECT_EQ(m_rec.writes, 0);
    EXPECT_TRUE(engine().isStrictModeActive());

    // One that ends a quick block does.
    ASSERT_FALSE(engine().startQuickBlock(1, { kFirefox }, {}));
    settle();
    m_rec = Recorder {};
    // The block lasts 1 minute, so 61 seconds ahead is just past its end, while strict mode still
    // has most of its day left.
    platform::Clock::setNow(QDateTime::currentDateTime().addSecs(61));
    engine().expire(platform::Clock::now());
    settle();
    EXPECT_EQ(m_rec.writes, 1);
}

// Starting protection for a quick block says what the block holds, though
// none of its apps is on the blocklist.
TEST_F(MacProtectionEngineReconcileWithRecordingBridgesTest, ConnectingForAQuickBlockLogsItsApps)
{
    // Static because a message handler is a plain function pointer, and only a lambda without
    // captures converts to one.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
              if (m.startsWith(QLatin1String("Enabling protection")))
                  logged << m;
          });
    const BlocklistApp chat { "org.example.Chat", "Chat", "/apps/chat.desktop" };
    const auto refused = engine().startQuickBlock(25, { kFirefox, chat }, {});
    settle();
    // Put back before the fatal check below, which would otherwise leave the test with this
    // handler still installed.
    qInstallMessageHandler(previous);
    ASSERT_FALSE(refused);
    EXPECT_EQ(engine().status(), ProtectionStatus::active);
    EXPECT_EQ(
        logged, QStringList { "Enabling protection: 2 apps, 0 domains — apps: org.example.Chat, org.mozilla.firefox" });
}

} // namespace
