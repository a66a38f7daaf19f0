/*
 * Keeps the adult-site switch and its delayed turn-off, both in memory and in the user defaults.
 * Turning on stores the flags, hands over the domain list and asks for the filter to be installed
 * when it is not active. Turning off takes two calls: requestDisable stores an unlock date, and
 * completeDisable acts once that date has passed. Each change is written to the store before it is
 * broadcast, since a reload takes the stored values as the truth.
 */
#include "MacContentProtectionManager.h"

#include "AccountBridge.h"
#include "ContentFilterBridge.h"
#include "MacBlocklistManager.h"
#include "MacFocusSessionSettings.h"
#include "MacProtectionEngine.h"
#include "SettingsBroadcast.h"

#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/StartDetached.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcContentProtection, "com.quorvanel.ContentProtection")

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

} // namespace

MacContentProtectionManager& MacContentProtectionManager::shared()
{
    static MacContentProtectionManager* instance = new MacContentProtectionManager();
    return *instance;
}

MacContentProtectionManager::MacContentProtectionManager() { restoreAsAtStart(); }

void MacContentProtectionManager::restoreAsAtStart()
{
    m_isWorking = false;
    m_isCompletingDisable = false;
    // The switch is restored first, because the unlock date is read against it.
    setEnabled(defaults().boolForKey(kEnabledKey));
    const auto unlock = readUnlockDate(m_isEnabled);
    setUnlocksAt(unlock);
    if (!unlock)
        defaults().removeObject(kUnlockKey);
}

// An unlock date means something only while protection is on, so with the switch off a stored one
// is ignored. Zero, negative and non-finite numbers count as no date.
std::optional<QDateTime> MacContentProtectionManager::readUnlockDate(bool enabled)
{
    if (!enabled)
        return std::nullopt;
    const auto seconds = defaults().numberValue(kUnlockKey);
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return std::nullopt;
    return platform::UserDefaults::clampedDate(*seconds);
}

void MacContentProtectionManager::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged();
}

void MacContentProtectionManager::setWorking(bool working)
{
    if (working == m_isWorking)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
}

void MacContentProtectionManager::setUnlocksAt(std::optional<QDateTime> at)
{
    if (at == m_disableUnlocksAt)
        return;
    m_disableUnlocksAt = at;
    emit disableUnlocksAtChanged();
}

void MacContentProtectionManager::reloadFromDefaults()
{
    const bool enabled = defaults().boolForKey(kEnabledKey);
    setEnabled(enabled);
    setUnlocksAt(readUnlockDate(enabled));
}

QCoro::Task<> MacContentProtectionManager::enable()
{
    // With the switch on and the filter active, the only thing left to do is withdraw a pending
    // turn-off.
    if (m_isEnabled && ContentFilterBridge::isFilterActive()) {
        cancelDisable();
        co_return;
    }
    setWorking(true);
    defaults().setBool(kEnabledKey, true);
    defaults().setBool(kWebsiteOptInKey, true);
    setEnabled(true);
    cancelDisable();
    broadcastSettingsChanged();
    co_await ContentFilterBridge::handOverDomainList(true);
    co_await ContentFilterBridge::refreshState();
    // Installation is requested only if the refreshed state still shows no active filter. The
    // state is then read again, because the request alone does not prove that the filter runs.
    if (!ContentFilterBridge::isFilterActive()) {
        co_await ContentFilterBridge::requestInstall(false);
        co_await ContentFilterBridge::refreshState();
    }
    const bool active = ContentFilterBridge::isFilterActive();
    // Legacy blocks stay in place when the filter did not become active.
    if (active)
        co_await ContentFilterBridge::removeLegacyBlocks(false);
    qCInfo(lcContentProtection).noquote() << QStringLiteral("Content Protection ON filter=%1").arg(active ? 1 : 0);
    setWorking(false);
}

bool MacContentProtectionManager::requestDisable()
{
    const QDateTime now = platform::Clock::now();
    auto& engine = MacProtectionEngine::shared();
    // A second request during a pending one is refused, so the running cooldown keeps its first
    // unlock date.
    if (!m_isEnabled || m_disableUnlocksAt || engine.isStrictModeActive(now) || engine.isAnyBlockActive(now))
        return false;
    const QDateTime unlocks = now.addSecs(MacFocusSessionSettings::shared().protectionCooldownSeconds());
    setUnlocksAt(unlocks);
    // Stored as seconds with a fraction, so 1500 ms becomes 1.5; readUnlockDate expects this form.
    defaults().setDouble(kUnlockKey, double(unlocks.toMSecsSinceEpoch()) / 1000.0);
    MacFocusSessionSettings::shared().registerEnforcerAgent();
    broadcastSettingsChanged();
    // Runs detached so that the caller gets its answer without waiting for the filter.
    platform::startDetached([]() -> QCoro::Task<> {
        co_await ContentFilterBridge::handOverDomainList(false);
        co_await ContentFilterBridge::refreshState();
    }());
    return true;
}

void MacContentProtectionManager::cancelDisable()
{
    if (!m_disableUnlocksAt)
        return;
    setUnlocksAt(std::nullopt);
    defaults().removeObject(kUnlockKey);
    broadcastSettingsChanged();
}

bool MacContentProtectionManager::canCompleteDisable() const
{
    return m_disableUnlocksAt && platform::Clock::now() >= *m_disableUnlocksAt;
}

QCoro::Task<bool> MacContentProtectionManager::completeDisable()
{
    if (!m_isEnabled || !canCompleteDisable() || m_isCompletingDisable)
        co_return false;
    // Both processes may try to complete the same turn-off: the lock file
    // lets exactly one through. Its descriptor is close-on-exec, so a child
    // spawned meanwhile (the enforcer agent) can never keep it held.
    const QString folder = platform::Paths::supportDirectory();
    platform::Paths::ensureDirectory(folder);
    // The lock object lives in the coroutine's frame and so stays held across the co_awaits below.
    auto lock = std::make_unique<platform::FileLock>(folder + QStringLiteral("/disable.lock"));
    if (lock->tryLock() != platform::FileLock::Result::Acquired)
        co_return false;
    // The other process may have finished the same turn-off just before we
    // got the lock; its stored state says so.
    if (!defaults().boolForKey(kEnabledKey) || !readUnlockDate(true)) {
        reloadFromDefaults();
        co_return false;
    }
    // Nothing suspends between the check of this flag at the top and this line, so a second call
    // in this process is turned away while the first one waits.
    m_isCompletingDisable = true;
    setWorking(true);
    defaults().setBool(kEnabledKey, false);
    setEnabled(false);
    setUnlocksAt(std::nullopt);
    defaults().removeObject(kUnlockKey);
    // Custom domains still need website blocking, so the opt-in is withdrawn only when there are
    // none.
    if (MacBlocklistManager::shared().blocklist().customDomains.isEmpty())
        defaults().setBool(kWebsiteOptInKey, false);
    broadcastSettingsChanged();
    co_await ContentFilterBridge::handOverDomainList(false);
    co_await ContentFilterBridge::removeLegacyBlocks(false);
    co_await resetStreakAfterTurnOff();
    qCInfo(lcContentProtection) << "Content Protection OFF";
    setWorking(false);
    m_isCompletingDisable = false;
    lock->unlock();
    co_return true;
}

QCoro::Task<> MacContentProtectionManager::resetStreakAfterTurnOff()
{
    const QDateTime now = platform::Clock::now();
    const QStringList triggers { QStringLiteral("Turned off adult sites") };
    // An empty result means the reset succeeded. Otherwise the start date, blocked count and house
    // floor are written directly, so the streak restarts even when the reset call fails.
    const auto failure = co_await AccountBridge::resetStreak(triggers, false);
    if (!failure)
        co_return;
    QVariantMap fields;
    fields.insert(QStringLiteral("streakStartDate"), now);
    fields.insert(QStringLiteral("blockedCount"), 0);
    fields.insert(QStringLiteral("houseFloorDay"), 0);
    co_await AccountBridge::updateUserFields(fields);
    qCCritical(lcContentProtection).noquote()
        << QStringLiteral("Streak reset fell back to a local write: %1").arg(*failure);
}
