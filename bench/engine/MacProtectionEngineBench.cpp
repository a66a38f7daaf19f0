// What the app blocker and the content filter ask on every launch,
// activation and sweep: the blocked apps and domains at a moment, with a
// large blocklist under a manual block, many schedules and many quick blocks.
#include "BenchScenario.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Setup {
    Setup()
    {
        static int argc = 1;
        static char name[] = "engine-bench";
        static char* argv[] = { name, nullptr };
        app = new QCoreApplication(argc, argv);
        qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
        qputenv("QUORVANEL_KEYCHAIN", "file");
        auto& defaults = platform::UserDefaults::standard();
        defaults.reopen();
        const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
        platform::Clock::setNow(now);

        BenchScenario().write(now);

        MacBlocklistManager::shared().load();
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacProtectionEngine::shared().restoreFromDefaults();
        this->now = now;
    }
    QTemporaryDir home;
    QCoreApplication* app = nullptr;
    QDateTime now;
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_BlockedAppsAndDomains(benchmark::State& state)
{
    auto& s = setup();
    auto& engine = MacProtectionEngine::shared();
    for (auto _ : state) {
        auto apps = engine.blockedAppIDs(s.now);
        auto domains = engine.blockedDomains(s.now);
        benchmark::DoNotOptimize(apps);
        benchmark::DoNotOptimize(domains);
    }
    state.counters["apps"] = double(engine.blockedAppIDs(s.now).size());
    state.counters["domains"] = double(engine.blockedDomains(s.now).size());
}
BENCHMARK(BM_BlockedAppsAndDomains)->Unit(benchmark::kMicrosecond);

// What the agent pays at a tick where something changed: two moments half
// an hour apart (half the quick blocks ended, other schedules running)
// asked in turn, so no answer is remembered from the call before.
void BM_FirstDecisionAfterAChange(benchmark::State& state)
{
    auto& s = setup();
    auto& engine = MacProtectionEngine::shared();
    const QDateTime moments[] = { s.now, s.now.addSecs(30 * 60 + 600) };
    int i = 0;
    for (auto _ : state) {
        const QDateTime& at = moments[i++ & 1];
        auto apps = engine.blockedAppIDs(at);
        auto domains = engine.blockedDomains(at);
        benchmark::DoNotOptimize(apps);
        benchmark::DoNotOptimize(domains);
    }
}
BENCHMARK(BM_FirstDecisionAfterAChange)->Unit(benchmark::kMicrosecond);

} // namespace
