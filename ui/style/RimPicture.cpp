#include "RimPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

RimPicture::RimPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void RimPicture::paint(QPainter* painter)
{
    const qreal w = width(), h = height(), t = m_thickness;
    if (w <= 2 * t || h <= 2 * t)
        return;
    const auto rounded = [](QPainterPath& path, QRectF rect, qreal r) {
        r = std::clamp(r, qreal(0), std::min(rect.width(), rect.height()) / 2);
        path.addRoundedRect(rect, r, r);
    };
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    rounded(ring, QRectF(0, 0, w, h), m_radius);
    rounded(ring, QRectF(t, t, w - 2 * t, h - 2 * t), m_radius - t);
    QLinearGradient gradient(0, 0, m_vertical ? 0 : w, h);
    gradient.setColorAt(0, m_start);
    const QColor middle = m_middle.value<QColor>();
    if (m_middle.isValid() && middle.isValid())
        gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1, m_end);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(ring, gradient);
}
