#include "ShieldBackdrop.h"

#include <QPainter>
#include <QQmlEngine>
#include <QRadialGradient>

namespace enforcement {

ShieldBackdrop::ShieldBackdrop(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void ShieldBackdrop::registerType()
{
    static const bool registered = [] {
        qmlRegisterType<ShieldBackdrop>("Quorvanel.Shield", 1, 0, "ShieldBackdrop");
        return true;
    }();
    Q_UNUSED(registered);
}

void ShieldBackdrop::change(QColor& field, const QColor& colour)
{
    if (colour == field)
        return;
    field = colour;
    setOpaquePainting(m_base.alpha() == 255);
    update();
    emit coloursChanged();
}

void ShieldBackdrop::setBase(const QColor& colour) { change(m_base, colour); }

void ShieldBackdrop::setInk(const QColor& colour) { change(m_ink, colour); }

void ShieldBackdrop::setInkOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_inkOpacity))
        return;
    m_inkOpacity = opacity;
    update();
    emit coloursChanged();
}

void ShieldBackdrop::setCentreColor(const QColor& colour) { change(m_centre, colour); }

void ShieldBackdrop::setMiddleColor(const QColor& colour) { change(m_middle, colour); }

void ShieldBackdrop::setEdgeColor(const QColor& colour) { change(m_edge, colour); }

void ShieldBackdrop::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(area, m_base);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->setOpacity(m_inkOpacity);
    painter->fillRect(area, m_ink);
    painter->setOpacity(1);
    const QPointF centre = area.center();
    QRadialGradient glow(centre, kGlowRadius, centre, kFocalRadius);
    glow.setColorAt(0, m_centre);
    glow.setColorAt(0.5, m_middle);
    glow.setColorAt(1, m_edge);
    painter->fillRect(area, glow);
    painter->restore();
}

} // namespace enforcement
