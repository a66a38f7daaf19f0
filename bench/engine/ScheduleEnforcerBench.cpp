// The schedule check runs every second in both enforcing processes and again
// inside every blocking decision; 50 schedules should cost a few microseconds.
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each benchmark calls this before its timed loop, which replaces the stored list with fifty new
// schedules and loads it into the shared manager.
void loadFiftySchedules()
{
    // Static, so the folder outlives the call and stays in place for the benchmarks that follow.
    static QTemporaryDir home;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    platform::UserDefaults::standard().reopen();
    QList<MacSchedule> list;
    for (int i = 0; i < 50; ++i) {
        MacSchedule s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Schedule %1").arg(i);
        s.startHour = i % 24;
        // Some schedules cross midnight: number 3 starts at 3 and ends at 2.
        s.endHour = (i * 7 + 5) % 24;
        if (s.endHour == s.startHour)
            s.endHour = (s.endHour + 1) % 24;
        // Three different days for each schedule, as the offsets stay distinct modulo 7: number 5
        // gets 5, 0 and 2.
        s.days = { i % 7, (i + 2) % 7, (i + 4) % 7 };
        // Neighbouring schedules share three of their four apps, so a union over the active ones
        // meets many duplicates.
        for (int a = 0; a < 4; ++a)
            s.appBundleIDs.insert(QStringLiteral("org.example.app%1").arg((i + a) % 30));
        // Five of the fifty, numbers 0, 10, 20, 30 and 40, also carry a hold ending an hour from
        // now.
        if (i % 10 == 0)
            s.holdUntil = QDateTime::currentDateTimeUtc().addSecs(3600);
        list << s;
    }
    platform::UserDefaults::standard().setData(MacScheduleManager::kStorageKey, MacSchedule::encodeList(list));
    MacScheduleManager::shared().load();
}

void BM_ActiveSchedules(benchmark::State& state)
{
    loadFiftySchedules();
    // Read once, so all rounds ask about the same moment; which schedules are active depends on
    // the day and hour of the run.
    const QDateTime at = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(MacScheduleEnforcer::shared().activeSchedules(at));
}
BENCHMARK(BM_ActiveSchedules);

void BM_ActiveAppIDs(benchmark::State& state)
{
    loadFiftySchedules();
    const QDateTime at = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(MacScheduleEnforcer::shared().activeAppIDs(at));
}
BENCHMARK(BM_ActiveAppIDs);

void BM_SignatureOfActiveSchedules(benchmark::State& state)
{
    loadFiftySchedules();
    const QDateTime at = QDateTime::currentDateTime();
    // The timing covers finding the active schedules as well as signing them.
    for (auto _ : state)
        benchmark::DoNotOptimize(MacScheduleEnforcer::signature(MacScheduleEnforcer::shared().activeSchedules(at)));
}
BENCHMARK(BM_SignatureOfActiveSchedules);

} // namespace
