#include "FocusRuntime.h"

#include "EnforcerAgent.h"
#include "MacAppBlocker.h"
#include "MacUsageTracker.h"

#include "engine/AppBlockerBridge.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QObject>

namespace enforcement {

void FocusRuntime::startBlockingManagers()
{
    // The engine restores its rules when first used; the app blocker hooks
    // itself into the engine layer when created.
    MacProtectionEngine::shared();
    MacAppBlocker::shared();
    AppBlockerBridge::installFrontmostHandler([] {
        if (const auto front = platform::Workspace::shared().frontmostApplication())
            MacAppBlocker::shared().handleActivation(*front);
    });
    MacUsageTracker::shared();
}

void FocusRuntime::startAgentRuntime(EnforcerAgent& agent)
{
    startBlockingManagers();
    MacUsageTracker::shared().start();
    MacScheduleEnforcer::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    QObject::connect(&agent, &EnforcerAgent::tick, &settings, &MacFocusSessionSettings::tick, Qt::UniqueConnection);
    settings.startWithExternalTicker();
}

void FocusRuntime::startInterfaceRuntime()
{
    startBlockingManagers();
    MacScheduleEnforcer::shared().start();
    MacFocusSessionSettings::shared().start();
    MacUsageTracker::shared().start();
}

void FocusRuntime::prepareInterfaceQuit()
{
    MacUsageTracker::shared().flush();
    platform::UserDefaults::standard().synchronize();
    platform::EnforcerProcess::ensureEnforcerRunning();
}

} // namespace enforcement
