// What the app blocker and the content filter ask on every launch,
// activation and sweep: the blocked apps and domains at a moment, with a
// large blocklist under a manual block, many schedules and many quick blocks
// whose apps the manual block does not hold (so every answer merges them).
#include "BenchScenario.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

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

        BenchScenario scenario;
        scenario.layersOutsideBlocklist = true;
        scenario.write(now);
        for (const QString& key : { MacProtectionEngine::kQuickSessionsKey, MacProtectionEngine::kManualAppIDsKey,
                 MacProtectionEngine::kManualAppsCacheKey })
            stored.append({ key, defaults.dataValue(key) });

        MacBlocklistManager::shared().load();
        MacScheduleManager::shared().load();
        MacFocusSessionSettings::shared().reloadFromDefaults();
        MacProtectionEngine::shared().restoreFromDefaults();
        this->now = now;
    }
    // Puts the engine's rules back as written above (what a change stored
    // is overwritten), and asks once so the next answer starts warm; the
    // answer is handed back for the caller to hold, as the app blocker and
    // the content filter hold theirs.
    std::pair<QSet<QString>, QSet<QString>> restoreRules() const
    {
        auto& defaults = platform::UserDefaults::standard();
        for (const auto& [key, value] : stored) {
            if (value)
                defaults.setData(key, *value);
            else
                defaults.removeObject(key);
        }
        platform::Clock::setNow(now);
        auto& engine = MacProtectionEngine::shared();
        engine.restoreFromDefaults();
        return { engine.blockedAppIDs(now), engine.blockedDomains(now) };
    }

    QTemporaryDir home;
    QCoreApplication* app = nullptr;
    QDateTime now;
    QList<std::pair<QString, std::optional<QByteArray>>> stored;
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

// What the agent pays for its first answer after the user changed a rule
// on a screen: the change is made as the screen makes it (untimed), then the
// blocked apps and domains are asked once (timed), and the rules are put
// back (untimed) for the next round. Timed by the thread's CPU time: on a
// shared machine the wall time of so short a stretch mostly measures the
// other processes.
double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Apart, so a profile shows the timed answer apart from the warm-up's.
[[gnu::noinline]] BlockedIDs timedBlockedApps(const MacProtectionEngine& engine, const QDateTime& at)
{
    return engine.blockedAppIDs(at);
}

enum class RuleChange { startQuickBlock, addAppToManualBlock, scheduleStarts };

void BM_FirstDecisionAfterARuleChange(benchmark::State& state)
{
    auto& s = setup();
    auto& engine = MacProtectionEngine::shared();
    const auto change = static_cast<RuleChange>(state.range(0));
    // Schedule 13 starts at 13:00; the clock passes it.
    const QDateTime beforeStart(s.now.date(), QTime(12, 59, 50));
    const QDateTime afterStart(s.now.date(), QTime(13, 0, 10));
    int round = 0;
    double appsSeconds = 0;
    double wholeSeconds = 0;
    for (auto _ : state) {
        auto held = s.restoreRules();
        QDateTime at = s.now;
        const QString fresh = QStringLiteral("org.example.fresh%1").arg(round++);
        switch (change) {
        case RuleChange::startQuickBlock: {
            QList<BlocklistApp> apps;
            for (int a = 0; a < 5; ++a) {
                const QString id = fresh + QStringLiteral(".%1").arg(a);
                apps.append({ id, id, QString() });
            }
            engine.startQuickBlock(30, apps, { fresh + QStringLiteral(".example") });
            break;
        }
        case RuleChange::addAppToManualBlock:
            engine.addManualBlockedApps({ { fresh, fresh, QString() } });
            break;
        case RuleChange::scheduleStarts:
            held = { engine.blockedAppIDs(beforeStart), engine.blockedDomains(beforeStart) };
            at = afterStart;
            break;
        }
        const double start = threadCpuSeconds();
        auto apps = timedBlockedApps(engine, at);
        const double middle = threadCpuSeconds();
        auto domains = engine.blockedDomains(at);
        const double end = threadCpuSeconds();
        appsSeconds += middle - start;
        // Whoever then reads the whole list (the app blocker does) builds it
        // once: shown apart, it is not the decision.
        const QSet<QString>& whole = apps.set();
        wholeSeconds += threadCpuSeconds() - end;
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(apps);
        benchmark::DoNotOptimize(domains);
        benchmark::DoNotOptimize(held);
        state.SetIterationTime(end - start);
        state.counters["apps"] = double(apps.size());
    }
    // The apps' share of the time (the rest is the domains').
    state.counters["apps_us"] = appsSeconds * 1e6 / double(state.iterations());
    state.counters["whole_list_us"] = wholeSeconds * 1e6 / double(state.iterations());
}
BENCHMARK(BM_FirstDecisionAfterARuleChange)
    ->ArgName("change")
    ->Arg(int(RuleChange::startQuickBlock))
    ->Arg(int(RuleChange::addAppToManualBlock))
    ->Arg(int(RuleChange::scheduleStarts))
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(300);

} // namespace
