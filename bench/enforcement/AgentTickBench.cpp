// What the agent pays every second while nothing changes: one focus tick in
// the agent role (re-reading the shared stores when another process wrote
// them, and sweeping the processes when something is blocked), with no
// rules and with a heavy user's rules; one sweep under those rules with
// desktop applications running; and one sweep on its own.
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
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_AgentTickIdle(benchmark::State& state)
{
    platform::ProcessInfo::setArguments({ QStringLiteral("bench"), QStringLiteral("--quorvanel-enforcer") });
    MacProtectionEngine::shared();
    enforcement::MacUsageTracker::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    settings.tick();
    for (auto _ : state)
        settings.tick();
    enforcement::MacUsageTracker::shared().stop();
}
BENCHMARK(BM_AgentTickIdle)->Unit(benchmark::kMicrosecond);

static void BM_AgentTickBusy(benchmark::State& state)
{
    platform::ProcessInfo::setArguments({ QStringLiteral("bench"), QStringLiteral("--quorvanel-enforcer") });
    BenchScenario().write(platform::Clock::now());
    MacProtectionEngine::shared();
    enforcement::MacAppBlocker::shared();
    enforcement::MacUsageTracker::shared().start();
    auto& settings = MacFocusSessionSettings::shared();
    settings.reloadAllSharedState();
    settings.tick();
    for (auto _ : state)
        settings.tick();
    enforcement::MacUsageTracker::shared().stop();
}
BENCHMARK(BM_AgentTickBusy)->Unit(benchmark::kMicrosecond);

// One sweep under a heavy user's rules with applications of the desktop
// running that are not blocked (each matched against the blocked records):
// `state.range(0)` such processes.
static void BM_SweepHeavyRulesWithRunningApps(benchmark::State& state)
{
    QTemporaryDir data;
    QDir().mkpath(data.path() + "/applications");
    qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
    QList<QProcess*> running;
    for (int i = 0; i < state.range(0); ++i) {
        const QString entry = data.path() + QStringLiteral("/applications/org.example.running%1.desktop").arg(i);
        QFile f(entry);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Running %1\nExec=sleep 600\n").arg(i).toUtf8());
        f.close();
        // Started the way a launcher starts an application.
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GIO_LAUNCHED_DESKTOP_FILE", entry);
        p->setProcessEnvironment(env);
        p->start("/bin/sh", { "-c", "GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec sleep 600" });
        running << p;
    }
    for (auto* p : running)
        p->waitForStarted();
    platform::Workspace::shared().refreshDesktopEntries();
    platform::ProcessInfo::setArguments({ QStringLiteral("bench"), QStringLiteral("--quorvanel-enforcer") });
    BenchScenario().write(platform::Clock::now());
    MacProtectionEngine::shared();
    auto& blocker = enforcement::MacAppBlocker::shared();
    MacFocusSessionSettings::shared().reloadAllSharedState();
    blocker.start();
    blocker.enforceRunningApps();
    for (auto _ : state)
        blocker.enforceRunningApps();
    for (auto* p : running) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
}
BENCHMARK(BM_SweepHeavyRulesWithRunningApps)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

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
