// The enforcer agent re-reads every stored setting once a second. This
// measures one such pass over the settings store (40 typed keys) while a
// second process keeps writing to the same store.
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using platform::UserDefaults;

namespace {

const int kKeys = 40;

QString key(int i) { return QStringLiteral("mac.bench.key%1.v1").arg(i); }

void seed()
{
    auto& d = UserDefaults::standard();
    for (int i = 0; i < kKeys; ++i) {
        switch (i % 5) {
        case 0:
            d.setBool(key(i), true);
            break;
        case 1:
            d.setDouble(key(i), i * 1.5);
            break;
        case 2:
            d.setDate(key(i), QDateTime::currentDateTime());
            break;
        case 3:
            d.setData(key(i), QByteArray(512, 'x'));
            break;
        default:
            d.setString(key(i), QStringLiteral("value %1").arg(i));
            break;
        }
    }
}

void BM_ReloadEveryKey(benchmark::State& state)
{
    auto& d = UserDefaults::standard();
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i)
            benchmark::DoNotOptimize(d.object(key(i)));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ReloadEveryKey)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--writer") == 0) {
        // The other process: keeps rewriting the same keys until killed.
        for (int n = 0;; ++n)
            UserDefaults::standard().setDouble(key(n % kKeys), n);
    }
    QTemporaryDir home;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    UserDefaults::standard().reopen();
    seed();
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), { "--writer" });
    writer.waitForStarted();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    writer.kill();
    writer.waitForFinished();
    return 0;
}
