#include "SnowShelter.h"

#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>

SnowShelter::SnowShelter(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    all().append(this);
}

SnowShelter::~SnowShelter() { all().removeOne(this); }

QList<SnowShelter*>& SnowShelter::all()
{
    // Items live on the GUI thread; the snowfall reads this while that
    // thread waits for its paint.
    static QList<SnowShelter*> shelters;
    return shelters;
}

void SnowShelter::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
}

QRegion SnowShelter::coveredIn(const QQuickItem* item)
{
    QRegion covered;
    if (!item || !item->window())
        return covered;
    for (const SnowShelter* shelter : all()) {
        if (shelter->window() == item->window())
            covered += shelter->regionIn(item);
    }
    return covered;
}

QRegion SnowShelter::regionIn(const QQuickItem* item) const
{
    if (!item || !isVisible() || width() <= 0 || height() <= 0)
        return {};
    const QRectF box = mapRectToItem(item, boundingRect());
    if (box.isEmpty())
        return {};
    // A surface faded out (a sheet leaving) shelters nothing; clipping
    // items above it cut what it covers.
    qreal opacity = 1;
    QRectF visible = box;
    for (const QQuickItem* above = this; above; above = above->parentItem()) {
        opacity *= above->opacity();
        if (above != this && above->clip())
            visible &= above->mapRectToItem(item, above->boundingRect());
    }
    if (opacity < 0.01 || visible.isEmpty())
        return {};
    const qreal scale = box.width() / width();
    const qreal corner = std::min({ m_radius * scale, box.width() / 2, box.height() / 2 });
    // The snow asks every frame, and a surface mostly stays where it is: a
    // rounded outline made into a region costs more than the frame's flakes.
    if (m_last.region.isEmpty() || m_last.box != box || m_last.visible != visible || m_last.corner != corner) {
        QPainterPath shape;
        shape.addRoundedRect(box, corner, corner);
        m_last
            = { box, visible, corner, QRegion(shape.toFillPolygon().toPolygon()) & QRegion(visible.toAlignedRect()) };
    }
    return m_last.region;
}
