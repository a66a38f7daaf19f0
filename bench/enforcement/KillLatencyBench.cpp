// How long a blocked app lives once its window maps: the real agent on a
// headless sway with two outputs, and a terminal that only its window names
// (by its app id, so the per-second sweep cannot tell what the process is)
// launched round after round. Each round is the time from sway reporting the
// window opened to the process gone; the report gives min, median and max
// over the rounds against the 150 ms target.
//
//   build/bench/enforcement/enforcement_KillLatencyBench
#include "HeadlessSway.h"

#include "engine/BlocklistApp.h"
#include "engine/MacProtectionEngine.h"
#include "platform/EnforcerProcess.h"
#include "platform/SwayFrontApp.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 10;
const QString kTerminalId = QStringLiteral("org.example.Terminal");

struct Desktop {
    HeadlessSway sway;
    QProcessEnvironment environment;
};
Desktop* g_desktop = nullptr;

void BM_BlockedWindowMappedToProcessGone(benchmark::State& state)
{
    platform::SwayFrontApp events(g_desktop->sway.socket());
    if (!QTest::qWaitFor([&] { return events.isReady(); }, 10000)) {
        state.SkipWithError("sway's window events cannot be read");
        return;
    }
    for (auto _ : state) {
        QProcess terminal;
        terminal.setProcessEnvironment(g_desktop->environment);
        QElapsedTimer clock;
        clock.start();
        qint64 mappedAt = -1;
        qint64 goneAt = -1;
        QObject::connect(&terminal, &QProcess::finished, &terminal, [&] { goneAt = clock.nsecsElapsed(); });
        terminal.start(QStringLiteral("foot"));
        if (!terminal.waitForStarted(10000)) {
            state.SkipWithError("foot did not start");
            return;
        }
        const qint64 pid = terminal.processId();
        QObject::connect(
            &events, &platform::FrontAppSource::windowOpened, &terminal, [&](qint64 opened, const QString&) {
                if (opened == pid && mappedAt < 0)
                    mappedAt = clock.nsecsElapsed();
            });
        const bool gone = QTest::qWaitFor([&] { return goneAt >= 0; }, 10000);
        // sway may tell of the window a moment after the process is gone.
        const bool mapped = QTest::qWaitFor([&] { return mappedAt >= 0; }, 2000);
        if (!gone) {
            terminal.kill();
            terminal.waitForFinished();
            state.SkipWithError("the blocked terminal was not killed within 10 s");
            return;
        }
        if (!mapped) {
            state.SkipWithError("the terminal died before its window was seen");
            return;
        }
        state.SetIterationTime(double(std::max<qint64>(goneAt - mappedAt, 0)) / 1e9);
        // The shields settle before the next launch.
        QTest::qWait(300);
    }
}
BENCHMARK(BM_BlockedWindowMappedToProcessGone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRounds)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

// A desktop entry whose window (app id "foot") names the blocked app.
QString writeTerminalEntry(const QString& dataDir)
{
    QDir().mkpath(dataDir + QStringLiteral("/applications"));
    const QString path = dataDir + QStringLiteral("/applications/") + kTerminalId + QStringLiteral(".desktop");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("[Desktop Entry]\nType=Application\nName=Terminal\nExec=terminal-launcher\nStartupWMClass=foot\n");
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, data;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("target", "a blocked window's process gone within 150 ms of the window opening");
    if (QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty()) {
        std::printf("blocked-window-to-process-gone: skipped (needs foot)\n");
        return 0;
    }
    auto desktop = std::make_unique<Desktop>();
    if (const QString why = desktop->sway.start(); !why.isEmpty()) {
        std::printf("blocked-window-to-process-gone: skipped (%s)\n", qPrintable(why));
        return 0;
    }
    const QString entry = writeTerminalEntry(data.path());
    if (entry.isEmpty())
        return 2;
    // The block is in the store before the agent reads it.
    MacProtectionEngine::shared().startQuickBlock(60, { { kTerminalId, QStringLiteral("Terminal"), entry } }, {});
    platform::UserDefaults::standard().synchronize();

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("QUORVANEL_HOME"), home.path());
    base.insert(QStringLiteral("QV_INHERIT_HOME"), QStringLiteral("1"));
    base.insert(QStringLiteral("XDG_DATA_DIRS"), data.path());
    desktop->environment = desktop->sway.clientEnvironment(base);
    QProcess agent;
    agent.setProcessEnvironment(desktop->environment);
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(QStringLiteral(QUORVANEL_EXECUTABLE), { QStringLiteral("--quorvanel-enforcer") });
    // The agent says it sees windows once it follows the front one.
    const bool up = QTest::qWaitFor(
        [&] {
            const auto beat = platform::EnforcerProcess::readEnforcerPidFile();
            return beat && beat->pid == agent.processId() && beat->seesWindows;
        },
        30000);
    if (!up) {
        std::printf("the agent did not come up:\n%s\n", agent.readAll().constData());
        agent.kill();
        agent.waitForFinished();
        return 2;
    }
    g_desktop = desktop.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desktop = nullptr;
    agent.terminate();
    if (!agent.waitForFinished(10000)) {
        agent.kill();
        agent.waitForFinished();
    }
    return 0;
}
