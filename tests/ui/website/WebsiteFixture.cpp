/*
 * Builds the world the website tests run in: a private home, a fixed time, a fake filter daemon
 * and a fake service manager, with the process-wide managers pointed at them. Those managers
 * outlive a single test, so SetUp() reloads them and TearDown() takes the overrides away. Helpers
 * such as filterWorking() change only what the fakes will answer; a refresh, or a model's own
 * poll, has to follow before the filter manager knows.
 */
#include "WebsiteFixture.h"

#include "tests/engine/QuickBlockSeed.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include <QFile>
#include <QUuid>

#include <QCoroTask>

#include <cstdlib>

using platform::SystemExtensionManager;
using webblock::MacContentFilterManager;

namespace {

// Filter saves of other test processes on a shared session bus would start
// refreshes here at random moments.
[[maybe_unused]] const bool kOffTheSessionBus = testsupport::leaveTheSessionBus();

} // namespace

// The order matters: the home comes first because the unit file and socket live in it, the fakes
// come before the managers are restored, and the filter manager's first check is awaited last so
// that a test begins in a settled state.
void WebsiteFixture::SetUp()
{
    IsolatedHome::SetUp();
    ContentFilterBridge::install(&webblock::ContentFilterService::shared());
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    m_now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
    platform::Clock::setNow(m_now);
    const QString unit = home() + QStringLiteral("/quorvanel-content-filter.service");
    QFile file(unit);
    // An empty file is enough, because the unit check set below accepts whatever it is given.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto& services = SystemExtensionManager::shared();
    services.setUnitFile(unit);
    services.setUnitCheck([](const QString&, QString*) { return true; });
    m_daemon = std::make_unique<testsupport::FakeFilterDaemon>(home() + QStringLiteral("/control.sock"));
    // Takes a plain pointer to the daemon, which the fixture owns, so the daemon has to exist
    // first and outlive the installation.
    m_services.install(m_daemon.get());
    serviceDisabled();
    MacFocusSessionSettings::shared().reloadFromDefaults();
    MacProtectionEngine::shared().restoreFromDefaults();
    MacContentProtectionManager::shared().restoreAsAtStart();
    testsupport::settle(20);
    auto& filter = MacContentFilterManager::shared();
    filter.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
    filter.filterManager().setTimeoutMs(3000);
    filter.setLocationForTesting(MacContentFilterManager::Location { false, true });
    // Waits and timeouts return to their normal values here, since a test may have shortened them
    // on the shared manager.
    filter.setApprovalWaitMs(MacContentFilterManager::kApprovalWaitMs);
    filter.setSaveTimeoutMs(MacContentFilterManager::kSaveTimeoutMs);
    filter.restoreAsAtStart();
    testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning(); });
}

void WebsiteFixture::TearDown()
{
    auto& filter = MacContentFilterManager::shared();
    // Work still in progress would otherwise carry on while the fakes it talks to are being
    // removed.
    testsupport::waitUntil([&filter] { return !filter.isInitialSyncRunning() && !filter.isWorking(); });
    testsupport::settle(20);
    filter.setLocationForTesting(MacContentFilterManager::Location { true, false });
    auto& services = SystemExtensionManager::shared();
    // Has to come before m_daemon.reset(), as the fake service manager was given a pointer to that
    // daemon.
    testsupport::FakeServiceManager::uninstall();
    services.setUnitFile({});
    services.setUnitCheck({});
    m_daemon.reset();
    IsolatedHome::TearDown();
}

void WebsiteFixture::filterWorking()
{
    m_services.isEnabledExit = 0;
    m_services.isActiveExit = 0;
    m_daemon->configuration = platform::FilterConfiguration { true, QStringLiteral("example.com\n"), 1.0 };
}

// Differs from filterWorking() in the configuration alone: the service runs, but the filter is off
// and its list is empty.
void WebsiteFixture::filterTurnedOff()
{
    m_services.isEnabledExit = 0;
    m_services.isActiveExit = 0;
    m_daemon->configuration = platform::FilterConfiguration { false, QString(), 1.0 };
}

void WebsiteFixture::serviceDisabled()
{
    // These are systemctl's codes: is-enabled exits with 1 for a disabled unit, is-active with 3
    // for one that is not running.
    m_services.isEnabledExit = 1;
    m_services.isActiveExit = 3;
    // No configuration at all, unlike filterTurnedOff(), which leaves one that is switched off.
    m_daemon->configuration.reset();
}

void WebsiteFixture::setLocation(bool developmentRun, bool installedCopy)
{
    MacContentFilterManager::shared().setLocationForTesting(
        MacContentFilterManager::Location { developmentRun, installedCopy });
}

void WebsiteFixture::refresh() { QCoro::waitFor(MacContentFilterManager::shared().refreshState()); }

void WebsiteFixture::setAdultSites(bool on)
{
    // Writes the stored setting and then reloads the manager, so the switch changes without going
    // through the waiting period for turning it off.
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, on);
    MacContentProtectionManager::shared().restoreAsAtStart();
}

void WebsiteFixture::startQuickBlock(const QSet<QString>& domains) { enginetest::startQuickBlockOfDomains(domains); }

void WebsiteFixture::advance(qint64 seconds)
{
    // Time moves only by this call; m_now keeps the sum, so advancing 60 and then 30 seconds gives
    // 12:01:30.
    m_now = m_now.addSecs(seconds);
    platform::Clock::setNow(m_now);
}
