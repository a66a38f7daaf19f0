// Frame time of the segmented glass bar while its lens moves, in an
// 1100 × 720 window on a real X server (run under scripts/with-session:
// Xvfb draws through Mesa's llvmpipe). Each frame moves the pressed lens to a
// new place and waits until the frame is on screen; the median frame time is
// reported as `median_ms` (target: 16 ms or less).
#include "ui/style/GlassSegmentModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)

namespace {

const char* kScene = R"(
import QtQuick
import Quorvanel.Style
Window {
    width: 1100; height: 720; visible: true; color: "#0F1438"
    property alias bar: bar
    SegmentedGlassBar {
        id: bar
        x: 350; y: 40; width: 400; height: 42
        items: ["Home", "Progress", "Settings"]
    }
}
)";

void BM_GlassBarFrameWhileLensMoves(benchmark::State& state)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/GlassBarFrame.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    auto* bar = root->property("bar").value<QQuickItem*>();
    auto* lens = bar->property("model").value<GlassSegmentModel*>();
    bool swapped = false;
    // The render thread swaps; the queued call wakes this thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; }, Qt::QueuedConnection);
    auto frame = [&] {
        swapped = false;
        window->update();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    for (int i = 0; i < 10; ++i) // first frames build the pipeline
        frame();
    lens->press(40);
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        lens->drag(40 + 180 * (1 + std::sin(step++ * 0.15)));
        QElapsedTimer timer;
        timer.start();
        frame();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    lens->release(40);
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["glass_drawn"] = bar->property("glassDrawn").toBool();
}
BENCHMARK(BM_GlassBarFrameWhileLensMoves)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Frames are timed as drawn, not paced to the display.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
