// The house picture on a real X server: whatever size it is given, the house
// is drawn from a picture of exactly the device pixels it covers, so the
// software renderer copies it instead of resampling it on every frame the
// decorations around it draw.
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class HousePictureX11Test : public testsupport::IsolatedHome { };

TEST_F(HousePictureX11Test, TheHouseCoversWholePixelsAndIsDrawnFromAPictureOfThatSize)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    const auto page = testsupport::showQmlScene(R"(
import QtQuick
import Quorvanel.Style
HousePicture { x: 6.32; y: 3.71; imageName: "house_30" }
)",
        QSize(400, 400));
    auto* picture = page.item();
    ASSERT_TRUE(picture);
    QQuickView& view = *page.view;
    auto* house = picture->findChild<QQuickItem*>(QStringLiteral("house"));
    ASSERT_NE(house, nullptr);
    const qreal dpr = view.effectiveDevicePixelRatio();

    // The home page's side in a 1100-point window, a whole size, a small one.
    for (const qreal side : { 291.2256, 176.0, 120.5 }) {
        SCOPED_TRACE(side);
        picture->setSize(QSizeF(side, side));
        const double pixels = house->width() * dpr;
        EXPECT_DOUBLE_EQ(pixels, std::round(pixels));
        EXPECT_LE(std::abs(house->width() - side), 0.5 / dpr);
        EXPECT_EQ(house->property("sourceSize").toSize(), QSize(int(pixels), int(std::round(house->height() * dpr))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return house->property("status").toInt() == 1; }, 5000)); // Image.Ready
        EXPECT_DOUBLE_EQ(house->property("paintedWidth").toReal(), house->width());
        EXPECT_DOUBLE_EQ(house->property("paintedHeight").toReal(), house->height());
        // Still centred on the picture, within a pixel (half of it the size's).
        EXPECT_LE(std::abs(house->mapToItem(picture, house->boundingRect().center()).x() - side / 2), 1.0 / dpr);
    }
}

} // namespace
