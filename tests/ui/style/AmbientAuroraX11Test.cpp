// The aurora behind the blocking page and some sheets: a cached picture that
// keeps inside its card's corners and, while it swells, asks the window for
// a few frames a second, not one a display refresh (on the software renderer
// each of those repainted the whole page).
#include "platform/ReduceMotion.h"
#include "support/TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kAuroraScene = R"(
import QtQuick
import Quorvanel.Style
Rectangle {
    width: 400; height: 300
    color: "#000000"
    AmbientAurora { objectName: "aurora"; anchors.fill: parent; radius: 24; isActive: true }
}
)";

class AmbientAuroraX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        IsolatedHome::TearDown();
    }
};

TEST_F(AmbientAuroraX11Test, KeepsInsideItsCornersAndSwellsInAFewFramesASecond)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    platform::ReduceMotion::shared().setOverride(false);
    const auto api = QQuickWindow::graphicsApi();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const auto restore = qScopeGuard([api] { QQuickWindow::setGraphicsApi(api); });

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(kAuroraScene, QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* scene = qobject_cast<QQuickItem*>(made.get());
    scene->setParentItem(view.contentItem());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QImage shown = view.grabWindow().convertToFormat(QImage::Format_RGB32);
    const auto lit = [&shown](int x, int y) {
        const QRgb p = shown.pixel(x, y);
        return qRed(p) + qGreen(p) + qBlue(p);
    };
    EXPECT_GT(lit(200, 2), 30) << "the light at the top middle";
    EXPECT_EQ(lit(1, 1), 0) << "outside the rounded corner";
    EXPECT_GT(lit(24, 1), 0) << "inside the top edge";

    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    QTest::qWait(2000);
    // The swell changes its colours a few times a second on the decorations'
    // clock; an animation of its own would draw 60 frames a second.
    EXPECT_LE(frames, 2 * 6 + 2);
}

} // namespace
