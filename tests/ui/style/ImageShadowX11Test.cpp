// The kept shadow of a picture follows its window to a screen of another
// pixel density. Two screens of different density need the offscreen
// platform's screen list, which the ctest entry
// ui_style_ImageShadowOnTwoScreens gives; on a single X screen it is skipped.
#include "ui/style/ImageShadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The screens of least and most pixel density, when they differ.
std::pair<QScreen*, QScreen*> sparseAndDenseScreens()
{
    const auto screens = QGuiApplication::screens();
    const auto [sparse, dense] = std::minmax_element(screens.begin(), screens.end(),
        [](QScreen* a, QScreen* b) { return a->devicePixelRatio() < b->devicePixelRatio(); });
    if (sparse == screens.end() || (*sparse)->devicePixelRatio() == (*dense)->devicePixelRatio())
        return {};
    return { *sparse, *dense };
}

// What the item paints, as the scene graph asks it: into its texture of
// device pixels.
QImage painted(ImageShadow& shadow, qreal dpr)
{
    QImage out((QSizeF(shadow.width(), shadow.height()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    shadow.paint(&painter);
    return out;
}

TEST(ImageShadowX11Test, ShadowIsDrawnAgainAtTheDensityOfTheScreenItMovesTo)
{
    const auto [sparse, dense] = sparseAndDenseScreens();
    if (!dense)
        GTEST_SKIP() << "needs a second screen of higher pixel density";

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("disc.png"));
    QImage disc(64, 64, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 56, 56));
    }
    ASSERT_TRUE(disc.save(picture));

    QQuickWindow window;
    window.setScreen(sparse);
    window.resize(200, 200);
    const auto shadowOn = [&](QQuickItem* parent) {
        auto shadow = std::make_unique<ImageShadow>(parent);
        shadow->setSource(QUrl::fromLocalFile(picture));
        shadow->setBlur(4);
        shadow->setSize(QSizeF(64, 64) + 2 * QSizeF(shadow->margin(), shadow->margin()));
        return shadow;
    };
    auto moved = shadowOn(window.contentItem());
    const qreal low = window.effectiveDevicePixelRatio();
    painted(*moved, low);

    window.setScreen(dense);
    QCoreApplication::processEvents();
    const qreal high = window.effectiveDevicePixelRatio();
    ASSERT_GT(high, low);
    // A shadow made on the denser screen is the one the moved shadow must now
    // match, not its first drawing stretched.
    auto fresh = shadowOn(window.contentItem());
    EXPECT_EQ(painted(*moved, high), painted(*fresh, high));
}

} // namespace
