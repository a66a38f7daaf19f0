/*
 * Sets up a private home, a fixed zone and a fixed clock, then has the shared managers read the
 * store afresh. Tests write a blocklist through storeBlocklist and move time with advance, which
 * keeps m_now and the platform clock equal.
 */
#include "EngineFixture.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"

#include <ctime>

namespace testsupport {

void EngineFixture::SetUp()
{
    IsolatedHome::SetUp();
    m_tz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    m_now = QDateTime(QDate(2026, 3, 4), QTime(12, 0));
    platform::Clock::setNow(m_now);
    // Comes last, so the managers read the private store under the fixed zone and clock.
    reloadManagers();
}

void EngineFixture::TearDown()
{
    // A null value means TZ was not set at all, which differs from set but empty.
    if (m_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_tz);
    tzset();
    IsolatedHome::TearDown();
}

void EngineFixture::reloadManagers()
{
    MacBlocklistManager::shared().load();
    MacScheduleManager::shared().load();
    MacFocusSessionSettings::shared().reloadFromDefaults();
    MacContentProtectionManager::shared().restoreAsAtStart();
    engine().restoreFromDefaults();
}

void EngineFixture::storeBlocklist(const Blocklist& blocklist)
{
    // Written straight to the store, past the manager's own checks on what may be blocked; load()
    // then picks it up.
    defaults().setData(MacBlocklistManager::kStorageKey, blocklist.encode());
    MacBlocklistManager::shared().load();
}

void EngineFixture::storeBlocklist(
    const QList<BlocklistApp>& apps, QSet<QString> domains, QSet<WebsiteCategory> categories)
{
    Blocklist b;
    for (const auto& a : apps) {
        b.blockedAppBundleIDs.insert(a.id);
        b.blockedAppsCache.append(a);
    }
    b.customDomains = std::move(domains);
    b.blockedCategories = std::move(categories);
    storeBlocklist(b);
}

void EngineFixture::advance(qint64 seconds)
{
    m_now = m_now.addSecs(seconds);
    platform::Clock::setNow(m_now);
}

} // namespace testsupport
