#include "FocusFixture.h"

#include "engine/Blocklist.h"
#include "engine/MacBlocklistManager.h"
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

#include <ctime>

using platform::UserDefaults;

void FocusFixture::SetUp()
{
    IsolatedHome::SetUp();
    ContentFilterBridge::install(&webblock::ContentFilterService::shared());
    m_tz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_now = QDateTime(QDate(2026, 3, 4), QTime(12, 0));
    platform::Clock::setNow(m_now);
    reloadAll();
    // No filter daemon runs here, and a build-tree copy never asks to install
    // one: the filter's state settles as known and not running.
    auto& filter = webblock::MacContentFilterManager::shared();
    filter.setLocationForTesting(webblock::MacContentFilterManager::Location { true, false });
    // The build tree is the one reason the filter is off, whatever this
    // computer lacks.
    platform::SystemExtensionManager::shared().setHostForTesting(platform::SystemExtensionManager::Host {});
    filter.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
    filter.filterManager().setTimeoutMs(2000);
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
    testsupport::settle(10);
    auto& filter = webblock::MacContentFilterManager::shared();
    testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning() && !filter.isWorking(); });
    qputenv("TZ", m_tz);
    tzset();
    IsolatedHome::TearDown();
}

void FocusFixture::reloadAll()
{
    MacBlocklistManager::shared().load();
    MacScheduleManager::shared().load();
    MacFocusSessionSettings::shared().reloadFromDefaults();
    MacContentProtectionManager::shared().restoreAsAtStart();
    MacProtectionEngine::shared().restoreFromDefaults();
}

void FocusFixture::storeBlocklist(const QList<BlocklistApp>& apps, const QSet<QString>& domains)
{
    Blocklist b;
    for (const auto& a : apps) {
        b.blockedAppBundleIDs.insert(a.id);
        b.blockedAppsCache.append(a);
    }
    b.customDomains = domains;
    UserDefaults::standard().setData(MacBlocklistManager::kStorageKey, b.encode());
    MacBlocklistManager::shared().load();
}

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
    const QSet<QString> set(ids.begin(), ids.end());
    d.setData(S::kDailyLimitAppsKey, jsoncodec::compact(jsoncodec::stringsToJson(set)));
    d.setData(S::kDailyLimitAppsCacheKey, jsoncodec::compact(BlocklistApp::listToJson(cache)));
    d.setDouble(S::kReachedDayKey, double(platform::Clock::now().date().startOfDay().toSecsSinceEpoch()));
    d.setData(S::kLockedTodayKey, jsoncodec::compact(jsoncodec::stringsToJson(set)));
    S::shared().reloadFromDefaults();
}

void FocusFixture::setBlockingCooldownEnd(const QDateTime& end)
{
    UserDefaults::standard().setDouble(MacFocusSessionSettings::kBlockingUnlockKey, double(end.toSecsSinceEpoch()));
    MacFocusSessionSettings::shared().reloadFromDefaults();
}

void FocusFixture::advance(qint64 seconds)
{
    m_now = m_now.addSecs(seconds);
    platform::Clock::setNow(m_now);
}

QDateTime FocusFixture::at(int hour, int minute, int dayOffset) const
{
    return QDateTime(m_now.date().addDays(dayOffset), QTime(hour, minute));
}
