#include "FocusSessionTicker.h"

#include "AppBlockerBridge.h"
#include "MacBlocklistManager.h"
#include "MacContentProtectionManager.h"
#include "MacFocusSessionSettings.h"
#include "MacProtectionEngine.h"
#include "MacScheduleEnforcer.h"
#include "MacScheduleManager.h"
#include "MacTimeLimitManager.h"
#include "SettingsBroadcast.h"
#include "UsageSource.h"

#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/SleepWakeMonitor.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <algorithm>

namespace {
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
}

FocusSessionTicker::FocusSessionTicker(MacFocusSessionSettings& settings)
    : QObject(&settings)
    , m_settings(settings)
{
}

void FocusSessionTicker::requestReconcile()
{
    QTimer::singleShot(0, &MacProtectionEngine::shared(), [] { MacProtectionEngine::shared().requestReconcile(); });
}

void FocusSessionTicker::tickNow()
{
    m_lastHoldSignature.clear();
    tick();
}

void FocusSessionTicker::start(bool ownTicker)
{
    if (ownTicker) {
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setInterval(1000);
            QObject::connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
        }
        // Restarting puts the next tick one full second away.
        m_timer->start();
    } else if (m_timer) {
        m_timer->stop();
    }
    installObservers();
    m_settings.registerEnforcerAgent();
    requestReconcile();
}

void FocusSessionTicker::installObservers()
{
    if (!m_syncObserver) {
        m_syncObserver = QObject::connect(&platform::DistributedNotificationCenter::shared(),
            &platform::DistributedNotificationCenter::posted, this, [this](const QString& name, const QString& object) {
                if (name == settingsbroadcast::kSettingsChangedNotification)
                    handleSettingsChanged(object);
            });
    }
    if (!m_wakeObserver) {
        // A cooldown or a quick block that ended during sleep ends now, not
        // up to a second later.
        m_wakeObserver = QObject::connect(&platform::SleepWakeMonitor::shared(), &platform::SleepWakeMonitor::didWake,
            this, [this] { QTimer::singleShot(0, this, [this] { tick(); }); });
    }
}

void FocusSessionTicker::handleSettingsChanged(const QString& senderObject)
{
    if (senderObject == QString::number(platform::ProcessInfo::pid()))
        return;
    // Never inside the observer: the poster's other notices and our own
    // commands must not see half-reloaded managers. A flood of notices must
    // not hold up the heartbeat: they wait for the one already scheduled.
    if (!m_reloadTimer) {
        m_reloadTimer = new QTimer(this);
        m_reloadTimer->setSingleShot(true);
        QObject::connect(m_reloadTimer, &QTimer::timeout, this, [this] {
            m_sinceNoticeReload.start();
            reloadAllSharedState();
        });
    }
    if (m_reloadTimer->isActive())
        return;
    const qint64 since = m_sinceNoticeReload.isValid() ? m_sinceNoticeReload.elapsed() : kReloadSpacingMsecs;
    m_reloadTimer->start(int(std::max<qint64>(0, kReloadSpacingMsecs - since)));
}

void FocusSessionTicker::tick()
{
    const QDateTime now = platform::Clock::now();
    // The role is looked up every time: tests and the agent's own start-up
    // set it after the settings may have been created.
    if (platform::ProcessInfo::isEnforcerAgent())
        tickAsAgent(now);
    else
        tickAsInterface(now);

    m_settings.applyDuePendingLimitChange();
    m_settings.applyDuePendingCooldowns();

    m_settings.endBlockingCooldownIfDue(platform::Clock::now());

    m_settings.refreshUsedSecondsToday(platform::Clock::now());

    const QString signature = m_settings.holdSignature();
    if (signature == m_lastHoldSignature)
        return;
    m_lastHoldSignature = signature;
    if (m_settings.isAppBlockingHeld())
        m_settings.registerEnforcerAgent();
    // Apps that just got locked are closed now, not at the next sweep or
    // the next time the user switches apps.
    if (m_settings.isDailyLimitReached()) {
        AppBlockerBridge::enforceRunningApps();
        AppBlockerBridge::handleFrontmostApplication();
    }
    requestReconcile();
}

void FocusSessionTicker::tickAsAgent(const QDateTime& now)
{
    // The reload below drops a stored cooldown end that has passed without
    // a word; ended here first, the apps it held are released and the window
    // is told, even when the agent is the only process running.
    m_settings.endBlockingCooldownIfDue(now);
    // The heartbeat is written by the agent itself right before it ticks us.
    // The agent has no window to tell it of changes in time, so it re-reads
    // everything once another process has written to the store (and every
    // half minute regardless, for the copies kept outside it); the stores
    // notify only what really changed.
    const quint64 stamp = defaults().changeStamp();
    if (stamp != m_sharedStoresStamp || ++m_ticksSinceReload >= kFullReloadTicks) {
        m_sharedStoresStamp = stamp;
        m_ticksSinceReload = 0;
        reloadSharedStores();
    }
    MacProtectionEngine::shared().expire(now);
    m_settings.applyMidnightRollover(now);
    m_settings.applyDueChanges(now);
    AppBlockerBridge::enforceRunningApps();
}

void FocusSessionTicker::tickAsInterface(const QDateTime& now)
{
    auto& engine = MacProtectionEngine::shared();
    engine.expire(now);
    const bool blockingWanted = m_settings.needsEnforcerAgent() || engine.shouldBeActive();
    if (blockingWanted)
        platform::EnforcerProcess::ensureEnforcerRunning();
    if (platform::EnforcerProcess::isEnforcerAlive()) {
        // One process kills apps and counts usage at a time; this one now
        // shows what the agent stores.
        AppBlockerBridge::stop();
        const auto beat = platform::EnforcerProcess::readEnforcerPidFile();
        if (beat && !beat->seesWindows) {
            // The agent has no display yet (started before the session had
            // one): this window counts until it has.
            UsageSource::start();
        } else {
            UsageSource::stop();
            if (!UsageSource::isRunning()) {
                defaults().synchronize();
                UsageSource::load();
            }
        }
    } else {
        UsageSource::start();
        if (engine.shouldBeActive())
            AppBlockerBridge::start();
        AppBlockerBridge::enforceRunningApps();
    }
    m_settings.applyMidnightRollover(now);
    m_settings.applyDueChanges(now);
}

void FocusSessionTicker::reloadSharedStores()
{
    settingsbroadcast::ReloadScope reloading;
    MacProtectionEngine::shared().restoreFromDefaults();
    MacScheduleManager::shared().load();
    MacBlocklistManager::shared().load();
    MacContentProtectionManager::shared().reloadFromDefaults();
    MacTimeLimitManager::shared().reloadFromDefaults();
    // A counting tracker holds newer seconds than the store.
    if (!UsageSource::isRunning()) {
        defaults().synchronize();
        UsageSource::load();
    }
    m_settings.reloadFromDefaults();
}

void FocusSessionTicker::reloadAllSharedState()
{
    reloadSharedStores();
    MacScheduleEnforcer::shared().evaluate(true);
    requestReconcile();
}
