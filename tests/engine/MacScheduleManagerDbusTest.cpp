/*
 * Checks over a live D-Bus session which operations on the shared schedule manager post a
 * settings-changed notice and which stay silent. Each step passes one change to
 * ownBroadcastsDuring, which runs it, waits for the bus to go quiet and counts the notices that
 * carry this process's pid. Accepted changes must give exactly one notice, while refused changes,
 * repairs during a load and saves inside a reload scope must give none.
 */
#include "engine/MacScheduleManager.h"

#include "engine/SettingsBroadcast.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>

namespace {

MacSchedule schedule(const QString& name)
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.startHour = 9;
    s.endHour = 17;
    s.days = { 1 };
    s.appBundleIDs = { QStringLiteral("app.one") };
    return s;
}

class MacScheduleManagerDbusTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (!platform::DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        // Reached only with a bus: GTEST_SKIP returns from SetUp before this line.
        MacScheduleManager::shared().load();
    }

    // Settings-changed notices this process posted, counted after the bus delivered them.
    static int ownBroadcastsDuring(const std::function<void()>& change)
    {
        // The spy has to exist before the change runs, or a notice delivered during the change
        // would be missed.
        QSignalSpy posted(
            &platform::DistributedNotificationCenter::shared(), &platform::DistributedNotificationCenter::posted);
        change();
        // Every arriving notice starts a new 300 ms wait, so the loop ends after 300 ms of
        // silence. A second, unwanted notice is therefore still counted.
        while (posted.wait(300)) { }
        int count = 0;
        for (const auto& args : posted)
            if (args.at(0).toString() == settingsbroadcast::kSettingsChangedNotification
                && args.at(1).toString() == QString::number(platform::ProcessInfo::pid()))
                ++count;
        return count;
    }
};

TEST_F(MacScheduleManagerDbusTest, ChangesAreAnnouncedButRepairsAndReloadsAreNot)
{
    auto& manager = MacScheduleManager::shared();
    EXPECT_EQ(ownBroadcastsDuring([&] { manager.add(schedule("one")); }), 1);
    EXPECT_EQ(ownBroadcastsDuring([&] { manager.add(schedule("")); }), 1);
    // No schedule has this fresh id, yet the call is still announced once.
    EXPECT_EQ(ownBroadcastsDuring([&] { manager.deleteSchedule(QUuid::createUuid()); }), 1);
    EXPECT_EQ(ownBroadcastsDuring([&] { manager.add(MacSchedule {}); }), 0); // refused

    // Clearing a passed hold rewrites the store quietly.
    auto held = schedule("held");
    held.holdUntil = platform::Clock::now().addSecs(-60);
    // Written straight to the store, past the manager, so that load() is what finds the hold that
    // ended 60 seconds ago.
    platform::UserDefaults::standard().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList({ held }));
    EXPECT_EQ(ownBroadcastsDuring([&] { manager.load(); }), 0);
    EXPECT_FALSE(MacSchedule::decodeList(platform::UserDefaults::standard().dataForKey(MacScheduleManager::kStorageKey))
                     ->first()
                     .holdUntil);

    // A save made while reloading another process's change is not echoed back.
    EXPECT_EQ(ownBroadcastsDuring([&] {
        settingsbroadcast::ReloadScope reloading;
        manager.save();
    }),
        0);
}

} // namespace
