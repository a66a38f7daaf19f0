// Which focus-setting changes reach the other process: counted on a real
// session bus, where a process also hears its own posts.
#include "engine/MacFocusSessionSettings.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "engine/SettingsBroadcast.h"
#include "engine/UsageSource.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using platform::Clock;
using platform::UserDefaults;
using S = MacFocusSessionSettings;

namespace {

const QString kApp = QStringLiteral("org.example.Chat");

double g_credited = 0;

// Stands in for the usage tracker of the higher layer.
class CreditedUsage final : public testsupport::StandInUsageTracking {
public:
    double secondsToday(const QString& id) override { return id == kApp ? g_credited : 0.0; }
};

class FocusSettingsBroadcastTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!platform::DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        qputenv("TZ", "Europe/Berlin");
        tzset();
        Clock::setNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        platform::EnforcerProcess::setExecutablePath(QStringLiteral("/bin/true"));
        g_credited = 0;
        static CreditedUsage usage;
        UsageSource::install(&usage);
        auto& store = UserDefaults::standard();
        store.setBool(S::kEnabledKey, true);
        store.setInteger(S::kMinutesKey, 15);
        store.setData(S::kDailyLimitAppsKey, "[\"org.example.Chat\"]");
        store.setData(S::kDailyLimitAppsCacheKey, "[]");
        {
            settingsbroadcast::ReloadScope reloading;
            MacProtectionEngine::shared().restoreFromDefaults();
            MacScheduleManager::shared().load();
            MacBlocklistManager::shared().load();
            MacContentProtectionManager::shared().reloadFromDefaults();
            S::shared().reloadFromDefaults();
        }
        settle();
    }

    void TearDown() override
    {
        UsageSource::install(nullptr);
        IsolatedHome::TearDown();
    }

    // Lets posts already on the bus arrive before counting starts.
    static void settle() { QTest::qWait(100); }

    // The settings-changed posts seen while `action` runs.
    static int postsDuring(const std::function<void()>& action)
    {
        QSignalSpy spy(
            &platform::DistributedNotificationCenter::shared(), &platform::DistributedNotificationCenter::posted);
        action();
        QTest::qWait(200);
        int count = 0;
        for (const auto& args : spy)
            if (args.at(0).toString() == settingsbroadcast::kSettingsChangedNotification)
                ++count;
        return count;
    }
};

TEST_F(FocusSettingsBroadcastTest, RefusedOrEmptyCommandsPostNothing)
{
    EXPECT_EQ(postsDuring([] { S::shared().clearBlockingCooldown(); }), 0);
    EXPECT_EQ(postsDuring([] { EXPECT_FALSE(S::shared().setDailyLimitMinutes(25)); }), 0);
    EXPECT_EQ(postsDuring([] { EXPECT_FALSE(S::shared().setDailyLimitMinutes(15)); }), 0);
    MacProtectionEngine::shared().enableStrictMode(1);
    settle();
    EXPECT_EQ(postsDuring([] { EXPECT_TRUE(S::shared().setDailyLimitMinutes(60)); }), 0);
    EXPECT_EQ(postsDuring([] { EXPECT_TRUE(S::shared().setDailyLimitEnabled(false)); }), 0);
}

TEST_F(FocusSettingsBroadcastTest, ReachedAndRollOverAreAnnouncedOnceDueCooldownsNot)
{
    g_credited = 900;
    EXPECT_EQ(postsDuring([] { S::shared().tick(); }), 1);
    // Recording the same day and set again is no news.
    EXPECT_EQ(postsDuring([] { S::shared().tick(); }), 0);

    // Each process applies a due shortening on its own tick: nothing to tell.
    auto& store = UserDefaults::standard();
    store.setInteger(S::kAppDurationKey, 3600);
    store.setInteger(S::kPendingAppKey, 900);
    store.setDouble(S::kPendingAppUntilKey, double(Clock::now().toSecsSinceEpoch()));
    {
        settingsbroadcast::ReloadScope reloading;
        S::shared().reloadFromDefaults();
    }
    EXPECT_EQ(postsDuring([] { S::shared().tick(); }), 0);
    EXPECT_EQ(S::shared().appBlockingCooldownSeconds(), 900);

    g_credited = 0;
    Clock::setNow(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1)));
    EXPECT_EQ(postsDuring([] { S::shared().tick(); }), 1);
    EXPECT_FALSE(S::shared().dailyLimitReachedDay());
}

TEST_F(FocusSettingsBroadcastTest, ReloadingWhatTheOtherProcessPostedIsSilent)
{
    // The other process recorded the limit as reached yesterday; our reload
    // rolls it over without echoing a post back.
    auto& store = UserDefaults::standard();
    store.setDouble(S::kReachedDayKey, double(QDate(2026, 3, 9).startOfDay().toSecsSinceEpoch()));
    store.setData(S::kLockedTodayKey, "[\"org.example.Chat\"]");
    EXPECT_EQ(postsDuring([] { S::shared().reloadAllSharedState(); }), 0);
    EXPECT_FALSE(S::shared().dailyLimitReachedDay());
    EXPECT_FALSE(store.contains(S::kReachedDayKey));
}

} // namespace
