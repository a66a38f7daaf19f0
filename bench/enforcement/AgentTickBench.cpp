// What the agent pays every second while nothing changes: one focus tick in
// the agent role (re-reading the shared stores when another process wrote
// them, and sweeping the processes when something is blocked), with no
// rules and with a heavy user's rules; and one sweep on its own.
#include "BenchScenario.h"

#include "enforcement/FocusRuntime.h"
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacUsageTracker.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_AgentTickIdle(benchmark::State& state)
{
    platform::ProcessInfo::setArguments({ QStringLiteral("bench"), QStringLiteral("--quorvanel-enforcer") });
    MacProtectionEngine::shared();
    MacUsageTracker::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    settings.tick();
    for (auto _ : state)
        settings.tick();
    MacUsageTracker::shared().stop();
}
BENCHMARK(BM_AgentTickIdle)->Unit(benchmark::kMicrosecond);

static void BM_AgentTickBusy(benchmark::State& state)
{
    platform::ProcessInfo::setArguments({ QStringLiteral("bench"), QStringLiteral("--quorvanel-enforcer") });
    BenchScenario().write(platform::Clock::now());
    MacProtectionEngine::shared();
    MacAppBlocker::shared();
    MacUsageTracker::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    settings.reloadAllSharedState();
    settings.tick();
    for (auto _ : state)
        settings.tick();
    MacUsageTracker::shared().stop();
}
BENCHMARK(BM_AgentTickBusy)->Unit(benchmark::kMicrosecond);

// The sweep once every process has been seen: one readlink per process of ours.
static void BM_SweepKnownProcesses(benchmark::State& state)
{
    auto& workspace = platform::Workspace::shared();
    workspace.runningApplications();
    for (auto _ : state)
        benchmark::DoNotOptimize(workspace.runningApplications());
}
BENCHMARK(BM_SweepKnownProcesses)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    QCoreApplication app(argc, argv);
    platform::UserDefaults::standard().reopen();
    // As the agent's start-up wires them: a tick reaches the blocker and the
    // usage tracker through these.
    enforcement::FocusRuntime::installBlockingHooks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
