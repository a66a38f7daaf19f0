#include "HolidayGarland.h"

#include "GarlandGeometry.h"
#include "StyleColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using stylecolors::colorFromHex;

HolidayGarland::HolidayGarland(QQuickItem* parent)
    : WinterDecoration(24, parent)
{
}

void HolidayGarland::paint(QPainter* painter)
{
    if (!isShown())
        return;
    const double w = width(), t = frameTime();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const auto& s : garlandgeometry::segments(w)) {
        QPainterPath wire(s.from);
        wire.quadTo(s.control, s.to);
        painter->strokePath(wire, QPen(withAlpha(colorFromHex(QStringLiteral("1B4D38")), 0.92), 2.4));
        painter->strokePath(wire, QPen(withAlpha(colorFromHex(QStringLiteral("8CE0B1")), 0.32), 0.9));
    }
    painter->setPen(Qt::NoPen);
    const QColor socketLight = colorFromHex(QStringLiteral("FFE09E")),
                 socketDark = colorFromHex(QStringLiteral("A87B32"));
    for (const auto& bulb : garlandgeometry::bulbs(w)) {
        const auto& colours = garlandgeometry::bulbColours()[size_t(bulb.colourIndex)];
        const double tw = garlandgeometry::twinkle(bulb.runningNumber, t, reduceMotion());
        const QPointF glowCentre = bulb.position + QPointF(0, 7.2);
        QRadialGradient outer(glowCentre, 22);
        outer.setColorAt(0, withAlpha(colours.deep, 0.42 * tw));
        outer.setColorAt(0.5, withAlpha(colours.deep, 0.16 * tw));
        outer.setColorAt(1, Qt::transparent);
        painter->setBrush(outer);
        painter->drawEllipse(glowCentre, 22, 22);
        QRadialGradient inner(glowCentre, 10.5);
        inner.setColorAt(0, withAlpha(colours.base, 0.75 * tw));
        inner.setColorAt(1, Qt::transparent);
        painter->setBrush(inner);
        painter->drawEllipse(glowCentre, 10.5, 10.5);

        painter->save();
        painter->translate(bulb.position);
        painter->rotate(qRadiansToDegrees(bulb.tilt));
        QLinearGradient socket(-2.4, 0, 2.4, 0);
        socket.setColorAt(0, socketLight);
        socket.setColorAt(1, socketDark);
        painter->setBrush(socket);
        painter->drawRoundedRect(QRectF(-2.4, -0.6, 4.8, 3.6), 1.1, 1.1);
        QPainterPath drop(QPointF(-2.2, 2.6));
        drop.cubicTo(QPointF(-5.4, 6.2), QPointF(-2.6, 12.6), QPointF(0, 14.2));
        drop.cubicTo(QPointF(2.6, 12.6), QPointF(5.4, 6.2), QPointF(2.2, 2.6));
        drop.closeSubpath();
        QRadialGradient glass(QPointF(-0.6, 7.4), 6.8);
        glass.setColorAt(0.4 / 6.8, withAlpha(colours.highlight, 0.98));
        glass.setColorAt(0.5, withAlpha(colours.base, 0.96 * tw));
        glass.setColorAt(1, withAlpha(colours.deep, 0.9 * tw));
        painter->setBrush(glass);
        painter->drawPath(drop);
        painter->setBrush(withAlpha(Qt::white, 0.78));
        painter->drawEllipse(QRectF(-2.3, 4.4, 1.7, 4.6));
        painter->restore();
    }
    if (garlandgeometry::segments(w).empty())
        return;
    const QColor leaf = withAlpha(colorFromHex(QStringLiteral("26734D")), 0.95),
                 berry = colorFromHex(QStringLiteral("FF3B4E"));
    for (const QPointF& joint : garlandgeometry::hollyJoints(w)) {
        for (double angle : { -0.55, 0.55, 2.55, -2.55 }) {
            painter->save();
            painter->translate(joint);
            painter->rotate(qRadiansToDegrees(angle));
            painter->setBrush(leaf);
            painter->drawEllipse(QRectF(0, -2.1, 7.5, 4.2));
            painter->restore();
        }
        for (const QPointF& offset : { QPointF(-1.8, -1), QPointF(1.8, -1), QPointF(0, 1.6) }) {
            const QPointF c = joint + offset;
            painter->setBrush(berry);
            painter->drawEllipse(c, 2, 2);
            painter->setBrush(withAlpha(Qt::white, 0.75));
            painter->drawEllipse(QRectF(c.x() - 1.1, c.y() - 1.2, 1.2, 1.2));
        }
    }
}
