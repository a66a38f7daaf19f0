#include "RadialGlow.h"

#include <QPainter>
#include <QRadialGradient>

RadialGlow::RadialGlow(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void RadialGlow::paint(QPainter* painter) { m_light.paint(painter, boundingRect()); }

void RadialGlow::Light::paint(QPainter* painter, const QRectF& area) const
{
    if (radius <= 0)
        return;
    QRadialGradient glow(centre, radius, centre, focalRadius);
    glow.setColorAt(0, inner);
    glow.setColorAt(0.5, middle);
    glow.setColorAt(1, outer);
    painter->fillRect(area, glow);
}
