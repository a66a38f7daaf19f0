/*
 * Draws a house outline on a transparent square and bundles six sizes of it into one icon. Each
 * size is drawn afresh from the same 24-unit coordinates, not scaled from another bitmap.
 */
#include "HouseSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

QPixmap HouseSymbol::pixmap(int size, const QColor& colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke is an eleventh of the size but never thinner than 1.5 pixels: size 16 gets 1.5,
    // size 64 about 5.8.
    QPen pen(colour, qMax(1.5, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Roof, walls and a door, on a 24-unit grid.
    const auto p = [s](qreal x, qreal y) { return QPointF(x * s / 24.0, y * s / 24.0); };
    QPainterPath house;
    house.moveTo(p(3, 11));
    house.lineTo(p(12, 3.5));
    house.lineTo(p(21, 11));
    house.moveTo(p(5.5, 9.5));
    house.lineTo(p(5.5, 20.5));
    house.lineTo(p(18.5, 20.5));
    house.lineTo(p(18.5, 9.5));
    house.moveTo(p(10, 20.5));
    house.lineTo(p(10, 14.5));
    house.lineTo(p(14, 14.5));
    house.lineTo(p(14, 20.5));
    painter.drawPath(house);
    return pixmap;
}

QIcon HouseSymbol::icon(const QColor& colour)
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64 })
        icon.addPixmap(pixmap(size, colour));
    return icon;
}

} // namespace app
