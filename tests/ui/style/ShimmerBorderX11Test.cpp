// The moving light round the card of what blocks now: it travels in a few
// frames a second on the decorations' clock, not in one a display refresh
// (on the software renderer each of those repainted the whole card).
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"
#include "ui/style/FrameTicker.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kShimmerScene = R"(
import QtQuick
import Quorvanel.Style
Rectangle {
    width: 400; height: 300
    color: "#000000"
    ShimmerBorder { objectName: "shimmer"; x: 20; y: 20; width: 360; height: 260 }
}
)";

class ShimmerBorderX11Test : public testsupport::MovingSceneTest { };

TEST_F(ShimmerBorderX11Test, TravelsRoundTheCardInAFewFramesASecond)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    const auto page = testsupport::showQmlScene(kShimmerScene, QSize(400, 300));
    auto* scene = page.item();
    ASSERT_TRUE(scene);
    QQuickView& view = *page.view;
    auto* shimmer = scene->findChild<QQuickItem*>(QStringLiteral("shimmer"));
    ASSERT_TRUE(shimmer);

    const qreal before = shimmer->property("angle").toReal();
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    QTest::qWait(2000);
    EXPECT_NE(shimmer->property("angle").toReal(), before) << "the light moved on";
    EXPECT_LE(frames, 2 * FrameTicker::kFramesPerSecond + 2);

    const QImage shown = view.grabWindow().convertToFormat(QImage::Format_RGB32);
    const auto lit = [&shown](int x, int y) {
        const QRgb p = shown.pixel(x, y);
        return qRed(p) + qGreen(p) + qBlue(p);
    };
    EXPECT_GT(lit(200, 20), 0) << "on the top edge";
    EXPECT_EQ(lit(200, 150), 0) << "inside the card";

    // Hidden, it asks for no frames at all.
    shimmer->setVisible(false);
    QTest::qWait(200);
    frames = 0;
    const qreal hidden = shimmer->property("angle").toReal();
    QTest::qWait(600);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(shimmer->property("angle").toReal(), hidden);
}

} // namespace
