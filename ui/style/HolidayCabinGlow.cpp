#include "HolidayCabinGlow.h"

#include "StyleColors.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

using stylecolors::colorFromHex;

HolidayCabinGlow::HolidayCabinGlow(QQuickItem* parent)
    : WinterDecoration(30, parent)
{
}

void HolidayCabinGlow::paint(QPainter* painter)
{
    if (!isShown())
        return;
    const double side = std::min(width(), height()), t = frameTime();
    const QPointF centre(width() / 2, height() / 2);
    const double flicker = reduceMotion() ? 1.0 : 0.88 + 0.12 * std::sin(2.4 * t);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // Gradients that fade out over a wide radius stand in for the blur.
    QRadialGradient warm(centre, 0.42 * side);
    warm.setColorAt(0.03 / 0.42, withAlpha(colorFromHex(QStringLiteral("FFC978")), 0.26 * flicker));
    warm.setColorAt(0.5, withAlpha(colorFromHex(QStringLiteral("F49D6B")), 0.11 * flicker));
    warm.setColorAt(1, Qt::transparent);
    painter->setBrush(warm);
    painter->drawEllipse(centre, 0.42 * side, 0.42 * side);

    const QPointF coolCentre = centre + QPointF(0, 0.27 * side);
    painter->save();
    painter->translate(coolCentre);
    painter->scale(1, 0.22 / 0.68);
    QRadialGradient cool(QPointF(0, 0), 0.34 * side);
    cool.setColorAt(0.04 / 0.34, withAlpha(colorFromHex(QStringLiteral("CFE4FF")), 0.2));
    cool.setColorAt(1, Qt::transparent);
    painter->setBrush(cool);
    painter->drawEllipse(QPointF(0, 0), 0.34 * side, 0.34 * side);
    painter->restore();

    if (reduceMotion())
        return;
    const double left = (width() - side) / 2, top = (height() - side) / 2;
    for (int k = 0; k < 5; ++k) {
        const double p = 0.28 * t + 0.2 * k - std::floor(0.28 * t + 0.2 * k);
        const double r = 3.5 + 7.5 * p;
        const QPointF puff(
            left + 0.56 * side + std::sin(1.4 * t + 1.7 * k) * (6 + 8 * p), top + 0.24 * side - 0.18 * side * p);
        QRadialGradient smoke(puff, r);
        smoke.setColorAt(0, withAlpha(Qt::white, 0.22 * std::sin(std::numbers::pi * p)));
        smoke.setColorAt(1, Qt::transparent);
        painter->setBrush(smoke);
        painter->drawEllipse(puff, r, r);
    }
}
