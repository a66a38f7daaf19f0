/*
 * Fills an area with a radial gradient, clipped to rounded corners when the item has them.
 */
#include "RadialGlow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

RadialGlow::RadialGlow(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void RadialGlow::paint(QPainter* painter)
{
    const QRectF area = boundingRect();
    // At most half the shorter side: a corner of 30 on a 100 by 40 item becomes 20.
    const qreal corner = std::clamp(m_cornerRadius, qreal(0), std::min(area.width(), area.height()) / 2);
    if (corner > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(area, corner, corner);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(rounded);
    }
    m_light.paint(painter, area);
}

void RadialGlow::Light::paint(QPainter* painter, const QRectF& area) const
{
    if (radius <= 0)
        return;
    // Stops run from the focal circle to the radius: with 20 and 100, `middle` falls at 60.
    QRadialGradient glow(centre, radius, centre, focalRadius);
    glow.setColorAt(0, inner);
    glow.setColorAt(0.5, middle);
    glow.setColorAt(1, outer);
    painter->fillRect(area, glow);
}
