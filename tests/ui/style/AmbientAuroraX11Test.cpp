// The aurora behind the blocking page and some sheets: a cached picture that
// keeps inside its card's corners and, while it swells, asks the window for
// a few frames a second, not one a display refresh (on the software renderer
// each of those repainted the whole page).
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"

#include <QQuickItem>
#include <QQuickView>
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

class AmbientAuroraX11Test : public testsupport::MovingSceneTest { };

TEST_F(AmbientAuroraX11Test, KeepsInsideItsCornersAndSwellsInAFewFramesASecond)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    const auto page = testsupport::showQmlScene(kAuroraScene, QSize(400, 300));
    auto* scene = page.item();
    ASSERT_TRUE(scene);
    QQuickView& view = *page.view;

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
    EXPECT_LE(frames, 2 * 4 + 2);
}

} // namespace
