// What the agent pays every second while nothing changes: one focus tick in
// the agent role, which re-reads every shared store and sweeps.
#include "enforcement/MacUsageTracker.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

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

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    QCoreApplication app(argc, argv);
    platform::UserDefaults::standard().reopen();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
