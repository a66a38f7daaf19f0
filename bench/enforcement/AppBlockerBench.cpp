// Costs of app blocking: one sweep over the running processes with 500 of
// them present, and how long a blocked window lives from its launch until
// its process is gone (run under an X server: scripts/with-session).
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacShieldWindow.h"

#include "engine/MacProtectionEngine.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_SweepWith500Processes(benchmark::State& state)
{
    QList<QProcess*> sleepers;
    for (int i = 0; i < 500; ++i) {
        auto* p = new QProcess;
        p->start("sleep", { "600" });
        sleepers << p;
    }
    for (auto* p : sleepers)
        p->waitForStarted();
    auto& blocker = MacAppBlocker::shared();
    for (auto _ : state)
        blocker.enforceRunningApps();
    for (auto* p : sleepers) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
}
BENCHMARK(BM_SweepWith500Processes)->Unit(benchmark::kMillisecond)->Iterations(20);

// Launch to gone for a blocked X client, in milliseconds (median of 10).
void reportLaunchToGone(const QString& entry)
{
    const QString xmessage = QStandardPaths::findExecutable("xmessage");
    if (xmessage.isEmpty() || !platform::Workspace::shared().hasWindowSystem()) {
        std::printf("launch-to-gone: skipped (needs an X server and xmessage)\n");
        return;
    }
    QList<qint64> times, mapToShield;
    QElapsedTimer mapped;
    QObject::connect(&platform::Workspace::shared(), &platform::Workspace::didLaunchApplication,
        [&](const platform::RunningApplication&) { mapped.start(); });
    for (int i = 0; i < 10; ++i) {
        mapped.invalidate();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_ENTRY", entry);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start("/bin/sh", { "-c", "export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec "
                                       + xmessage + " bench" });
        if (QTest::qWaitFor([&] { return !MacAppBlocker::shared().shieldIdentities().isEmpty(); }, 5000)
            && mapped.isValid())
            mapToShield << mapped.elapsed();
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000))
            p.kill();
        times << t.elapsed();
        // Close the shield so the next launch is a new block, not a re-front.
        for (const QString& id : MacAppBlocker::shared().shieldIdentities())
            MacAppBlocker::shared().closeShield(id, {});
        QTest::qWait(100);
    }
    std::sort(times.begin(), times.end());
    std::sort(mapToShield.begin(), mapToShield.end());
    std::printf("launch-to-gone median: %lld ms (min %lld, max %lld)\n", times.at(5), times.first(), times.last());
    if (!mapToShield.isEmpty())
        std::printf("window-mapped-to-shield median: %lld ms (min %lld, max %lld; target under 150 ms)\n",
            mapToShield.at(mapToShield.size() / 2), mapToShield.first(), mapToShield.last());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, data;
    qputenv("QUORVANEL_HOME", home.path().toLocal8Bit());
    qputenv("QUORVANEL_KEYCHAIN", "file");
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QDir().mkpath(data.path() + "/applications");
    const QString entry = data.path() + "/applications/org.example.Bench.desktop";
    QFile f(entry);
    f.open(QIODevice::WriteOnly);
    f.write("[Desktop Entry]\nType=Application\nName=Bench\nExec=xmessage bench\n");
    f.close();
    qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
    platform::Workspace::shared().refreshDesktopEntries();
    MacProtectionEngine::shared().startQuickBlock(60, { { "org.example.Bench", "Bench", entry } }, {});
    MacAppBlocker::shared().start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportLaunchToGone(entry);
    return 0;
}
