#include "FocusRuntime.h"

#include "EnforcerAgent.h"
#include "MacAppBlocker.h"
#include "MacUsageTracker.h"

#include "engine/AppBlockerBridge.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/UsageSource.h"
#include "platform/EnforcerProcess.h"
#include "platform/ServiceManagement.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QObject>

namespace enforcement {

namespace {
    // The engine's view of this layer's shared app blocker and usage
    // tracker, bound on each call, so installing creates nothing and the
    // start-up order stays with the runtime.
    class SharedAppBlocker final : public AppBlocking {
    public:
        void start() override { MacAppBlocker::shared().start(); }
        void stop() override { MacAppBlocker::shared().stop(); }
        void enforceRunningApps() override { MacAppBlocker::shared().enforceRunningApps(); }
        std::optional<std::pair<QString, double>> currentSession() override
        {
            return MacAppBlocker::shared().currentSession();
        }
        void handleFrontmostApplication() override
        {
            if (const auto front = platform::Workspace::shared().frontmostApplication())
                MacAppBlocker::shared().handleActivation(*front);
        }
    };

    class SharedUsageTracker final : public UsageTracking {
    public:
        void rollOverIfNewDay() override { MacUsageTracker::shared().rollOverIfNewDay(); }
        double secondsToday(const QString& id) override
        {
            return MacUsageTracker::shared().usageToday().value(id, 0.0);
        }
        std::optional<QString> currentBundleID() override { return MacUsageTracker::shared().currentBundleID(); }
        std::optional<QDateTime> currentStart() override { return MacUsageTracker::shared().currentStart(); }
        bool isRunning() override { return MacUsageTracker::shared().isRunning(); }
        void load() override { MacUsageTracker::shared().load(); }
        void start() override { MacUsageTracker::shared().start(); }
        void stop() override { MacUsageTracker::shared().stop(); }
    };
} // namespace

void FocusRuntime::installBlockingHooks()
{
    static SharedAppBlocker blocker;
    AppBlockerBridge::install(&blocker);
    installUsageHooks();
}

void FocusRuntime::installUsageHooks()
{
    static SharedUsageTracker usage;
    UsageSource::install(&usage);
}

void FocusRuntime::startBlockingManagers()
{
    // The engine restores its rules when first used.
    MacProtectionEngine::shared();
    MacAppBlocker::shared();
    MacUsageTracker::shared();
}

namespace {
    bool s_mayRestartForDisplay = false;
    bool s_countsUsage = false;
} // namespace

void FocusRuntime::startAgentRuntime(EnforcerAgent& agent, bool mayRestartForDisplay)
{
    s_mayRestartForDisplay = mayRestartForDisplay;
    startBlockingManagers();
    auto& workspace = platform::Workspace::shared();
    // Usage is counted by whoever sees the windows: this agent once it has a
    // display, the window (told by the heartbeat) until then.
    agent.setSeesWindows(workspace.hasWindowSystem());
    // The window tells the user what the desktop needs for the app in front
    // to be known (GNOME Shell's extension).
    agent.setFrontAppSetup(workspace.frontAppSetupNeeded(), workspace.frontAppSetupDetail());
    QObject::connect(&workspace, &platform::Workspace::frontAppSetupChanged, &agent, [&agent, &workspace] {
        agent.setFrontAppSetup(workspace.frontAppSetupNeeded(), workspace.frontAppSetupDetail());
    });
    s_countsUsage = workspace.hasWindowSystem();
    if (s_countsUsage)
        MacUsageTracker::shared().start();
    else
        QObject::connect(&agent, &EnforcerAgent::tick, &workspace, [&agent] { lookForDisplay(agent); });
    MacScheduleEnforcer::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    QObject::connect(&agent, &EnforcerAgent::tick, &settings, &MacFocusSessionSettings::tick, Qt::UniqueConnection);
    settings.startWithExternalTicker();
}

void FocusRuntime::lookForDisplay(EnforcerAgent& agent)
{
    if (s_countsUsage)
        return;
    auto& workspace = platform::Workspace::shared();
    // A Wayland desktop's informant may answer a moment after we asked.
    if (!workspace.hasWindowSystem()) {
        // Started by the service manager before the session exported its
        // display: the session hands it to the service manager, not to us.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            const QHash<QString, QString> session = platform::ServiceManagement::sessionDisplayEnvironment();
            if (!session.contains(QStringLiteral("DISPLAY")) && !session.contains(QStringLiteral("WAYLAND_DISPLAY")))
                return;
            for (auto it = session.cbegin(); it != session.cend(); ++it)
                qputenv(it.key().toLatin1().constData(), it.value().toLocal8Bit());
        }
        if (!workspace.connectToDisplay())
            return;
    }
    s_countsUsage = true;
    agent.setSeesWindows(true);
    // The window counted until now; its stored totals go on from here.
    platform::UserDefaults::standard().synchronize();
    auto& tracker = MacUsageTracker::shared();
    tracker.load();
    tracker.start();
    if (const auto front = workspace.frontmostApplication())
        MacAppBlocker::shared().handleActivation(*front);
    // Shields need a window system in this process too, which Qt cannot gain
    // after start: an agent that fell back to drawing nowhere gives way to a
    // fresh one (unless the user chose the platform).
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && s_mayRestartForDisplay)
        agent.handOverToFreshAgent();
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
