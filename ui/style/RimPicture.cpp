/*
 * Fills the band between two nested rounded rectangles with a gradient. The setters only store a
 * value and ask for a repaint when it differs; paint() then works from the stored fields alone.
 * Two or more conical colours select the sweep, otherwise the linear run is used.
 */
#include "RimPicture.h"

#include <QConicalGradient>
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
    const QRectF ring = m_ringRect.isEmpty() ? QRectF(0, 0, width(), height()) : m_ringRect;
    const qreal w = ring.width(), h = ring.height(), t = m_thickness;
    // Edges this thick leave no hole in the middle, so nothing is drawn.
    if (w <= 2 * t || h <= 2 * t)
        return;
    painter->translate(ring.topLeft());
    const auto rounded = [](QPainterPath& path, QRectF rect, qreal r) {
        r = std::clamp(r, qreal(0), std::min(rect.width(), rect.height()) / 2);
        path.addRoundedRect(rect, r, r);
    };
    QPainterPath outline;
    outline.setFillRule(Qt::OddEvenFill);
    rounded(outline, QRectF(0, 0, w, h), m_radius);
    // The odd-even fill turns this inner shape into a hole. Its radius shrinks by the thickness to
    // keep the corners evenly wide.
    rounded(outline, QRectF(t, t, w - 2 * t, h - 2 * t), m_radius - t);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_conicalColors.size() > 1) {
        QConicalGradient gradient(w / 2, h / 2, m_conicalAngle);
        // Three colours land at 0, 0.5 and 1.
        for (qsizetype i = 0; i < m_conicalColors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(m_conicalColors.size() - 1), m_conicalColors.at(i).value<QColor>());
        painter->fillPath(outline, gradient);
        return;
    }
    QLinearGradient gradient(0, 0, m_vertical ? 0 : w, h);
    gradient.setColorAt(0, m_start);
    const QColor middle = m_middle.value<QColor>();
    if (m_middle.isValid() && middle.isValid())
        gradient.setColorAt(0.5, middle);
    gradient.setColorAt(1, m_end);
    painter->fillPath(outline, gradient);
}
