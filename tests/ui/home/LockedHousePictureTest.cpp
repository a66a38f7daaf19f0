#include "ui/home/LockedHousePicture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// A picture half white, half clear, split down the middle.
QImage edge()
{
    QImage image(40, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
    return image;
}

TEST(LockedHousePictureTest, TheBlurFallsOffSmoothlyWithoutSteps)
{
    const QImage blurred = LockedHousePicture::lockedLook(edge(), 2.0, 0, 1);
    ASSERT_EQ(blurred.size(), edge().size());
    // Across the edge the alpha falls strictly, step by step: no flat blocks
    // of a mosaic, and nothing leaks far beyond the radius.
    int previous = 256;
    for (int x = 14; x <= 25; ++x) {
        const int alpha = qAlpha(blurred.pixel(x, 4));
        EXPECT_LT(alpha, previous) << "at x " << x;
        previous = alpha;
    }
    EXPECT_EQ(qAlpha(blurred.pixel(2, 4)), 255);
    EXPECT_EQ(qAlpha(blurred.pixel(37, 4)), 0);
}

TEST(LockedHousePictureTest, GreyAndDimApplyToThePremultipliedColour)
{
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(qRgba(200, 0, 0, 255));
    const QImage grey = LockedHousePicture::lockedLook(red, 0, 1, 0.5);
    const QRgb p = grey.pixel(1, 1);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    EXPECT_EQ(qAlpha(p), 128);
    EXPECT_NEAR(qRed(p), 0.299 * 200 * 0.5, 1);
    // Nothing asked: the picture as it was.
    EXPECT_EQ(LockedHousePicture::lockedLook(red, 0, 0, 1).pixel(2, 2), red.pixel(2, 2));
    EXPECT_TRUE(LockedHousePicture::lockedLook(QImage(), 2, 0.5, 0.5).isNull());
}

} // namespace
