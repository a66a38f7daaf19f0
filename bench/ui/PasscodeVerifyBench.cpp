// One check of a PIN against its stored record (PBKDF2-HMAC-SHA256 at the
// stored iteration count): it must be slow enough to make guessing a copied
// item costly and quick enough not to stall the lock screen. Target: 50 to
// 500 ms on this machine. The store runs it on a worker thread.
#include "ui/settings/PasscodeRecord.h"

#include <benchmark/benchmark.h>

namespace {

void BM_VerifyStoredPin(benchmark::State& state)
{
    const QByteArray record = passcoderecord::make(QStringLiteral("2468"));
    bool ok = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(ok = passcoderecord::matches(record, QStringLiteral("2468")));
    if (!ok)
        state.SkipWithError("the record does not verify its PIN");
}
BENCHMARK(BM_VerifyStoredPin)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
