#pragma once

#include <QList>
#include <QQuickItem>
#include <QRegion>
#include <QtQml/qqmlregistration.h>

// Marks a see-through surface (a glass card, a glass button) the window's
// snowfall does not fall behind: flakes seen through the glass cross the
// text and labels on it. The snowfall belongs to the backdrop, under every
// surface of its window, and leaves out what the shelters of that window
// cover.
class SnowShelter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit SnowShelter(QQuickItem* parent = nullptr);
    ~SnowShelter() override;

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // What every shelter shown in `item`'s window covers, in `item`'s
    // coordinates: each cut to the clipping items above it, none of a hidden
    // or fully faded one.
    static QRegion coveredIn(const QQuickItem* item);
    // This shelter's part of it.
    QRegion regionIn(const QQuickItem* item) const;

signals:
    void radiusChanged();

private:
    static QList<SnowShelter*>& all();

    qreal m_radius = 0;
    struct Made {
        QRectF box, visible;
        qreal corner = 0;
        QRegion region;
    };
    mutable Made m_last; // the region last made and what from
};
