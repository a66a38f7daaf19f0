/*
 * Checks that colours are mixed towards their own luminance by the given share, while a share of 0
 * or a null picture changes nothing.
 */
#include "ui/onboarding/FadedAppIconProvider.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(FadedAppIconProviderTest, ColoursMoveMostOfTheWayToGreyAndKeepTheirAlpha)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // Format_ARGB32 is not premultiplied, so alpha 40 does not scale the blue: 255 - (255 - 18.4)
    // * 0.65 = 101.2.
    image.setPixel(1, 0, qRgba(0, 0, 255, 40));
    const QImage faded = FadedAppIconProvider::desaturated(image, 0.65);
    // Red's luminance is 54.2: 255 - (255 - 54.2) * 0.65 = 124.49 and 54.2 * 0.65 = 35.2.
    EXPECT_EQ(faded.pixel(0, 0), qRgba(124, 35, 35, 255));
    // Blue's luminance is 18.4.
    EXPECT_EQ(faded.pixel(1, 0), qRgba(12, 12, 101, 40));
    EXPECT_EQ(FadedAppIconProvider::desaturated(image, 0).pixel(0, 0), image.pixel(0, 0));
    EXPECT_TRUE(FadedAppIconProvider::desaturated(QImage(), 0.65).isNull());
}

} // namespace
