/*
 * Paints three pictures, a warm light, a flat cool light and a puff of smoke, and then lists for a
 * moment `t` where they go and how strongly they show. pictures() must append them in the order of
 * the constants below, because frame() names a picture by that number. Both work from the square
 * that fits in the item, so the lights and the smoke keep their places in an item that is not
 * square.
 */
#include "HolidayCabinGlow.h"

#include "StyleColors.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

using stylecolors::colorFromHex;
using stylecolors::withAlpha;

namespace {

constexpr int kWarmPicture = 0, kCoolPicture = 1, kPuffPicture = 2;
constexpr double kWarmPeak = 0.26;
constexpr double kPuffRadius = 11; // a puff grows from 3.5 to this

// The flicker in steps of two levels of an 8-bit pixel at the light's
// brightest: the whole light is drawn again only when a step is seen.
double shownFlicker(double flicker)
{
    // One step is 2 / 255 / 0.26, about 0.03, so a flicker from 0.76 to 1 lands on nine values, 25
    // to 33 steps.
    const double step = 2.0 / 255 / kWarmPeak;
    return std::round(flicker / step) * step;
}

} // namespace

HolidayCabinGlow::HolidayCabinGlow(QQuickItem* parent)
    : SpriteDecoration(4, true, parent)
{
}

QList<QImage> HolidayCabinGlow::pictures(qreal dpr) const
{
    const double side = std::min(width(), height());
    QList<QImage> out;
    // Gradients that fade out over a wide radius stand in for the blur.
    {
        // The two extra points on the canvas leave one point around the circle for its soft edge.
        const double r = 0.42 * side;
        QImage image = canvas(QSizeF(2 * r + 2, 2 * r + 2), dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF c(r + 1, r + 1);
        QRadialGradient warm(c, r);
        warm.setColorAt(0.03 / 0.42, withAlpha(colorFromHex(QStringLiteral("FFC978")), kWarmPeak));
        warm.setColorAt(0.5, withAlpha(colorFromHex(QStringLiteral("F49D6B")), 0.11));
        warm.setColorAt(1, Qt::transparent);
        p.setBrush(warm);
        p.drawEllipse(c, r, r);
        out << image;
    }
    {
        // The scale flattens gradient and circle together: with a side of 100 the light is 68 wide
        // and 22 high.
        const double r = 0.34 * side, squash = 0.22 / 0.68;
        QImage image = canvas(QSizeF(2 * r + 2, 2 * r * squash + 2), dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.translate(r + 1, r * squash + 1);
        p.scale(1, squash);
        QRadialGradient cool(QPointF(0, 0), r);
        cool.setColorAt(0.04 / 0.34, withAlpha(colorFromHex(QStringLiteral("CFE4FF")), 0.2));
        cool.setColorAt(1, Qt::transparent);
        p.setBrush(cool);
        p.drawEllipse(QPointF(0, 0), r, r);
        out << image;
    }
    {
        // Painted at full size, so frame() can shrink it but never has to enlarge it.
        QImage image = canvas(QSizeF(2 * kPuffRadius + 2, 2 * kPuffRadius + 2), dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF c(kPuffRadius + 1, kPuffRadius + 1);
        QRadialGradient smoke(c, kPuffRadius);
        smoke.setColorAt(0, Qt::white);
        smoke.setColorAt(1, Qt::transparent);
        p.setBrush(smoke);
        p.drawEllipse(c, kPuffRadius, kPuffRadius);
        out << image;
    }
    return out;
}

void HolidayCabinGlow::frame(double t, QList<Sprite>& sprites) const
{
    const double side = std::min(width(), height());
    const QPointF centre(width() / 2, height() / 2);
    const double flicker = reduceMotion() ? 1.0 : shownFlicker(0.88 + 0.12 * std::sin(2.4 * t));
    sprites << Sprite { kWarmPicture, centre, flicker };
    sprites << Sprite { kCoolPicture, centre + QPointF(0, 0.27 * side) };
    if (reduceMotion())
        return;
    const double left = (width() - side) / 2, top = (height() - side) / 2;
    for (int k = 0; k < 5; ++k) {
        // The fraction of a rise that lasts 1 / 0.28, about 3.6 seconds, with the five puffs a
        // fifth apart. At t = 0 puff 3 has p = 0.6, so its radius is 8.
        const double p = 0.28 * t + 0.2 * k - std::floor(0.28 * t + 0.2 * k);
        const double r = 3.5 + 7.5 * p;
        const QPointF puff(
            left + 0.56 * side + std::sin(1.4 * t + 1.7 * k) * (6 + 8 * p), top + 0.24 * side - 0.18 * side * p);
        // The sine is zero at both ends of the rise, which hides the jump from the top back to the
        // bottom.
        sprites << Sprite { kPuffPicture, puff, 0.22 * std::sin(std::numbers::pi * p), r / kPuffRadius };
    }
}
