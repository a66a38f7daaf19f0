/*
 * Puts the shared managers into a known state around each test and lets a test plant its starting
 * conditions in the store. The managers are process-wide singletons, so setup has to settle
 * whatever the last test left running, and teardown waits for filter work to finish before the
 * base cleans up. The store helpers share one pattern: write the raw keys to UserDefaults, then
 * make the owning manager read them again. Without that second step the manager would go on using
 * its earlier values.
 */
#include "FocusFixture.h"

#include "engine/ContentFilterBridge.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/FilterManager.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include <QLocale>

#include <QCoroTask>

using platform::UserDefaults;

void FocusFixture::SetUp()
{
    // The tests compare whole English sentences with times such as "5:00 PM", so the locale can't
    // be left to the computer.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EngineFixture::SetUp();
    // The content filter is the window role's own here.
    ContentFilterBridge::install(&webblock::ContentFilterService::shared());
    // No filter daemon runs here, and a build-tree copy never asks to install
    // one: the filter's state settles as known and not running.
    auto& filter = webblock::MacContentFilterManager::shared();
    filter.setLocationForTesting(webblock::MacContentFilterManager::Location { true, false });
    // The build tree is the one reason the filter is off, whatever this
    // computer lacks.
    platform::SystemExtensionManager::shared().setHostForTesting(platform::SystemExtensionManager::Host {});
    filter.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
    filter.filterManager().setTimeoutMs(2000);
    // The location, host and socket are set before this call so that the restore runs against
    // them. The sync it may start has to end before refreshState is awaited, or the two could
    // overlap.
    filter.restoreAsAtStart();
    testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning(); });
    QCoro::waitFor(filter.refreshState());
    // A reconcile of the previous test may have connected the engine again.
    testsupport::settle(10);
    if (MacProtectionEngine::shared().status() != ProtectionStatus::inactive)
        QCoro::waitFor(MacProtectionEngine::shared().disconnect(true));
}

void FocusFixture::TearDown()
{
    // Runs events that are already queued first, since they may start filter work that the wait
    // below then has to see.
    testsupport::settle(10);
    auto& filter = webblock::MacContentFilterManager::shared();
    testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning() && !filter.isWorking(); });
    EngineFixture::TearDown();
}

// Only builds the value; storeSchedules makes it take effect. Days run from 0 to 6, with 3
// matching the fixture's Wednesday. An end hour below the start, such as 13 to 7, runs past
// midnight.
MacSchedule FocusFixture::schedule(
    const QString& name, int start, int end, QSet<int> days, const QList<BlocklistApp>& apps)
{
    MacSchedule s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.startHour = start;
    s.endHour = end;
    s.days = std::move(days);
    for (const auto& a : apps) {
        s.appBundleIDs.insert(a.id);
        s.appsCache.append(a);
    }
    return s;
}

void FocusFixture::storeSchedules(const QList<MacSchedule>& schedules)
{
    UserDefaults::standard().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(schedules));
    MacScheduleManager::shared().load();
}

void FocusFixture::setAdultSites(bool on)
{
    UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, on);
    MacContentProtectionManager::shared().restoreAsAtStart();
}

void FocusFixture::reachDailyLimit(const QList<BlocklistApp>& apps)
{
    auto& d = UserDefaults::standard();
    QStringList ids;
    QList<BlocklistApp> cache;
    for (const auto& a : apps) {
        ids << a.id;
        cache << a;
    }
    using S = MacFocusSessionSettings;
    d.setBool(S::kEnabledKey, true);
    d.setInteger(S::kMinutesKey, 30);
    // The set drops repeated ids, while the cache list keeps the order and the names.
    const QSet<QString> set(ids.begin(), ids.end());
    d.setData(S::kDailyLimitAppsKey, jsoncodec::compact(jsoncodec::stringsToJson(set)));
    d.setData(S::kDailyLimitAppsCacheKey, jsoncodec::compact(BlocklistApp::listToJson(cache)));
    // The reached day is kept as the first second of the local day. It comes from the platform
    // clock, not the system's, so it agrees with the frozen date.
    d.setDouble(S::kReachedDayKey, double(platform::Clock::now().date().startOfDay().toSecsSinceEpoch()));
    d.setData(S::kLockedTodayKey, jsoncodec::compact(jsoncodec::stringsToJson(set)));
    S::shared().reloadFromDefaults();
}

void FocusFixture::setBlockingCooldownEnd(const QDateTime& end)
{
    UserDefaults::standard().setDouble(MacFocusSessionSettings::kBlockingUnlockKey, double(end.toSecsSinceEpoch()));
    MacFocusSessionSettings::shared().reloadFromDefaults();
}

QDateTime FocusFixture::at(int hour, int minute, int dayOffset) const
{
    // A negative dayOffset gives an earlier day; m_now supplies only the date, not the time.
    return QDateTime(m_now.date().addDays(dayOffset), QTime(hour, minute));
}
