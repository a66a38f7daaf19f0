// The winter decorations drawn as one picture show what their sprites show,
// on the software renderer the shield uses, in a real window on the X server.
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"
#include "ui/style/WinterTheme.h"

#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Off the pixel grid on purpose: the one picture must still land where the
// sprites do.
const char* const kDecorationScene = R"(
import QtQuick
import Quorvanel.Style
Rectangle {
    width: 480; height: 260
    color: "#0B0D1F"
    HolidayGarland { objectName: "decoration"; x: 3.4; y: 6.3; width: 460; height: 54 }
    HolidayCabinGlow { objectName: "decoration"; x: 150.6; y: 70.2; width: 176; height: 176 }
}
)";

class SpriteDecorationX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        IsolatedHome::TearDown();
    }
};

TEST_F(SpriteDecorationX11Test, OnePictureShowsWhatTheSpritesShowFrameAfterFrame)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    platform::Clock::setNow(QDateTime(QDate(2026, 12, 17), QTime(21, 30, 0, 250)));
    platform::ReduceMotion::shared().setOverride(false);
    platform::UserDefaults::standard().setBool(kWinterThemeKey, true);
    WinterTheme::shared().reload();
    const auto api = QQuickWindow::graphicsApi();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const auto restore = qScopeGuard([api] { QQuickWindow::setGraphicsApi(api); });

    const auto page = testsupport::showQmlScene(kDecorationScene, QSize(480, 260));
    auto* scene = page.item();
    ASSERT_TRUE(scene);
    QQuickView& view = *page.view;

    const auto decorations = scene->findChildren<QQuickItem*>(QStringLiteral("decoration"));
    ASSERT_EQ(decorations.size(), 2);
    const auto drawAs = [&](bool onePicture) {
        for (QQuickItem* d : decorations)
            d->setProperty("drawnAsOnePicture", onePicture);
        return view.grabWindow().convertToFormat(QImage::Format_RGB32);
    };
    // Only the rounding of the blends may differ; every light is there.
    const auto expectAlike = [](const QImage& sprites, const QImage& onePicture, const char* when) {
        ASSERT_EQ(sprites.size(), onePicture.size());
        int largest = 0, lit = 0;
        QPoint worst;
        for (int y = 0; y < sprites.height(); ++y)
            for (int x = 0; x < sprites.width(); ++x) {
                const QRgb a = sprites.pixel(x, y), b = onePicture.pixel(x, y);
                const int d = std::max(
                    { std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
                if (d > largest) {
                    largest = d;
                    worst = QPoint(x, y);
                }
                lit += qRed(a) + qGreen(a) + qBlue(a) > 150;
            }
        EXPECT_LE(largest, 3) << when << ": at " << worst.x() << "," << worst.y();
        EXPECT_GT(lit, 500) << when;
    };
    const QImage sprites = drawAs(false);
    expectAlike(sprites, drawAs(true), "first frame");
    // Frame after frame the picture's bands are made again only where they
    // changed (the puffs rise, the bulbs twinkle): what shows is still what
    // the sprites show at that moment.
    for (int frame = 1; frame <= 4; ++frame) {
        platform::Clock::advance(frame * 170);
        const auto next = [&] {
            for (QQuickItem* d : decorations)
                d->update();
            return view.grabWindow().convertToFormat(QImage::Format_RGB32);
        };
        const QImage shown = next();
        for (QQuickItem* d : decorations)
            d->setProperty("drawnAsOnePicture", false);
        const QImage expected = next();
        expectAlike(expected, shown, ("frame " + std::to_string(frame)).c_str());
        EXPECT_NE(shown, sprites) << "frame " << frame << " should have moved on";
        for (QQuickItem* d : decorations)
            d->setProperty("drawnAsOnePicture", true);
        next();
    }
    // Back to sprites at the first moment, the picture is as before.
    platform::Clock::advance(-(170 + 340 + 510 + 680));
    EXPECT_EQ(drawAs(false), sprites);
}

} // namespace
