// The gallery's style sheets drawn in a real window (Xvfb, OpenGL), checked
// by their pixels.
#include "tools/screens/GalleryRenderer.h"
#include "tools/screens/GallerySeed.h"
#include "tools/screens/ScreenGallery.h"
#include "ui/style/AppIconProvider.h"
#include "ui/style/HouseStarHalo.h"

#include "platform/ReduceMotion.h"

#include "support/GalleryDraw.h"
#include "support/TestEnvironment.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickView>

namespace {

class StyleSheetX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("XDG_DATA_HOME", (home() + QStringLiteral("/share")).toLocal8Bit());
        // The override belongs to the whole process, so TearDown has to clear it again or later
        // tests would inherit it.
        platform::ReduceMotion::shared().setOverride(false);
    }
    void TearDown() override
    {
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        IsolatedHome::TearDown();
    }

    static std::unique_ptr<GalleryRenderer> show(const QString& name)
    {
        return testsupport::drawGalleryState(name.toLatin1().constData());
    }

    // The part of the window's picture under `item`.
    static QImage picture(GalleryRenderer& r, QQuickItem* item)
    {
        // The grab is in device pixels and the item's box in logical ones, hence the scaling by
        // dpr. mapRectToScene includes the item's own scale, so a 200 wide button at 0.98 gives a
        // 196 wide box. toAlignedRect rounds outwards: 20.5 to 60.5 becomes 20 to 61.
        const QImage window = r.grab();
        const qreal dpr = window.devicePixelRatio();
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return window.copy(QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect());
    }

    // Columns of the accent fill on a row above the button's label.
    static int accentWidth(const QImage& image)
    {
        // Counts matching columns in one row 22 % down, row 10 of a 48 pixel high picture. The
        // accent (244, 180, 140) passes; white fails on the upper limit for blue.
        int columns = 0;
        const int y = int(image.height() * 0.22);
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() > 110 && c.blue() < 170)
                ++columns;
        }
        return columns;
    }

    static int visiblePixels(const QImage& image, const QColor& background)
    {
        // Looks at every second pixel in both directions, so the result is about a quarter of the
        // true area. The channel differences are added up: against (11, 13, 31), a pixel of (31,
        // 33, 51) differs by exactly 60 and does not count yet.
        int count = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                        + std::abs(c.blue() - background.blue())
                    > 60)
                    ++count;
            }
        return count;
    }
};

TEST_F(StyleSheetX11Test, PressedButtonSinksToNinetyEightPercent)
{
    auto r = show(QStringLiteral("style-kit"));
    ASSERT_TRUE(r);
    QQuickItem* rest = r->item(QStringLiteral("restButton"));
    QQuickItem* pressed = r->item(QStringLiteral("pressedButton"));
    ASSERT_TRUE(rest && pressed);
    EXPECT_DOUBLE_EQ(rest->scale(), 1.0);
    EXPECT_DOUBLE_EQ(pressed->scale(), 0.98);
    // Same button, same fill: the pressed one is drawn about 2 % narrower.
    const int restWidth = accentWidth(picture(*r, rest));
    const int pressedWidth = accentWidth(picture(*r, pressed));
    // Proves that the fill was found at all; with two empty counts the comparison below would say
    // nothing about the scale.
    EXPECT_GT(restWidth, 80);
    EXPECT_LT(pressedWidth, restWidth);
    // Leaves room for rounding at the edges: a fill of 200 columns should shrink by 4, and up to 6
    // is accepted.
    EXPECT_GE(pressedWidth, restWidth - 6);
}

TEST_F(StyleSheetX11Test, ShimmerTravelsAndStandsStillWithReduceMotion)
{
    auto r = show(QStringLiteral("style-kit"));
    ASSERT_TRUE(r);
    r->root()->setProperty("shimmerAnimated", true);
    QQuickItem* card = r->item(QStringLiteral("shimmerCard"));
    ASSERT_TRUE(card);
    const QImage first = picture(*r, card);
    testsupport::settle(1500);
    const QImage later = picture(*r, card);
    EXPECT_NE(first, later);

    platform::ReduceMotion::shared().setOverride(true);
    // Lets the switch reach the window before the reference picture is taken; otherwise that
    // picture could still show a moving frame.
    testsupport::settle(200);
    const QImage still = picture(*r, card);
    testsupport::settle(1500);
    EXPECT_EQ(still, picture(*r, card));
    // The light rests at a fixed angle, not wherever it happened to be when motion was switched
    // off.
    EXPECT_DOUBLE_EQ(r->item(QStringLiteral("shimmer"))->property("shownAngle").toDouble(), 35.0);
}

TEST_F(StyleSheetX11Test, EveryHouseStageIsDrawnInBothSeasons)
{
    for (const QString& name : { QStringLiteral("style-houses"), QStringLiteral("style-houses-winter") }) {
        auto r = show(name);
        ASSERT_TRUE(r);
        // The days are part of the object names, house_0 to house_90. The limit of 1500 applies to
        // sampled pixels, which is roughly 6000 real ones.
        for (int days : { 0, 7, 30, 60, 90 }) {
            QQuickItem* house = r->item(QStringLiteral("house_%1").arg(days));
            ASSERT_TRUE(house) << days;
            // Ink and sky are dark; the island, house and snow are not.
            EXPECT_GT(visiblePixels(picture(*r, house), QColor(0x0B, 0x0D, 0x1F)), 1500)
                << name.toStdString() << " " << days;
        }
    }
}

TEST_F(StyleSheetX11Test, IconStackShowsFourAndTheRestAsABadge)
{
    auto r = show(QStringLiteral("style-kit"));
    ASSERT_TRUE(r);
    QQuickItem* big = r->item(QStringLiteral("iconStackOverflow"));
    QQuickItem* small = r->item(QStringLiteral("iconStackSmall"));
    ASSERT_TRUE(big && small);
    EXPECT_EQ(big->property("shownCount").toInt(), 4);
    EXPECT_EQ(big->property("overflow").toInt(), 2);
    EXPECT_EQ(small->property("overflow").toInt(), 0);
    QQuickItem* tile = nullptr;
    // Searched among the small stack's own children, so that the big stack's badge cannot be
    // picked by mistake. The tile must exist even with an overflow of 0; it is hidden, not left
    // out.
    for (QQuickItem* child : small->childItems())
        if (child->objectName() == QLatin1String("overflowTile"))
            tile = child;
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->isVisible());
}

TEST_F(StyleSheetX11Test, AppIconsComeFromTheEntryOrThePlaceholder)
{
    galleryseed::installApp(QStringLiteral("org.example.Red"), QStringLiteral("Red"), QColor(0xE0, 0x20, 0x20));
    AppIconProvider provider;
    QSize size;
    const QImage red = provider.requestImage(QStringLiteral("org.example.Red"), &size, QSize(64, 64));
    ASSERT_EQ(size, QSize(64, 64));
    // The installed colour is (224, 32, 32); the wide limits below allow for scaling and shading
    // of the icon.
    const QColor middle = red.pixelColor(20, 32);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 90);

    // An unknown id, one shaped like a path and one with a leading dot must all give exactly this
    // picture. These calls also pass a null size pointer, which the provider has to accept.
    const QImage placeholder = AppIconProvider::placeholder(64);
    for (const QString& id :
        { QStringLiteral("org.example.Missing"), QStringLiteral("../../etc/passwd"), QStringLiteral(".hidden") })
        EXPECT_EQ(provider.requestImage(id, nullptr, QSize(64, 64)), placeholder) << id.toStdString();
}

TEST_F(StyleSheetX11Test, HaloDrawsOnlyAboveFortyPoints)
{
    const auto paintedPixels = [](int w, int h) {
        HouseStarHalo halo;
        halo.setStage(4);
        halo.setSize(QSizeF(w, h));
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined memory, and the count below relies on untouched pixels
        // having alpha 0.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        halo.paint(&painter);
        painter.end();
        int count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    // One side of 40 is enough to suppress the stars, even with 200 on the other; 41 by 41 is just
    // above the limit on both sides.
    EXPECT_EQ(paintedPixels(40, 200), 0);
    EXPECT_GT(paintedPixels(41, 41), 0);
}

} // namespace
