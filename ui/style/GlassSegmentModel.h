#pragma once

#include "GlassSpring.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// View model of the segmented glass bar: the lens over a strip of labels.
// A press lifts the lens and lets it follow the pointer between the end
// segments; the release commits the segment under the pointer; a quick tap
// onto another segment gives a short lift-and-settle pulse. The view is the
// bar plus a bleed on every side for the lifted lens and its shadow.
class GlassSegmentModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY layoutChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY selectionChanged)
    Q_PROPERTY(qreal segmentWidth READ segmentWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal bleedX READ bleedX CONSTANT)
    Q_PROPERTY(qreal bleedY READ bleedY CONSTANT)
    Q_PROPERTY(qreal lensX READ lensX NOTIFY lensChanged)
    Q_PROPERTY(qreal lensY READ lensY NOTIFY layoutChanged)
    Q_PROPERTY(qreal lensHalfWidth READ lensHalfWidth NOTIFY lensChanged)
    Q_PROPERTY(qreal lensHalfHeight READ lensHalfHeight NOTIFY lensChanged)
    Q_PROPERTY(qreal elevation READ elevation NOTIFY lensChanged)
    Q_PROPERTY(qreal skew READ skew NOTIFY lensChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY selectionChanged)
    Q_PROPERTY(bool lensShown READ lensShown NOTIFY selectionChanged)
public:
    explicit GlassSegmentModel(QObject* parent = nullptr);

    int segmentCount() const { return m_segmentCount; }
    int selectedIndex() const { return m_selectedIndex; }
    int hoveredIndex() const { return m_hoveredIndex; }
    qreal segmentWidth() const;
    qreal bleedX() const { return 10; }
    qreal bleedY() const { return 8; }
    qreal lensX() const { return m_spring.current; }
    qreal lensY() const { return m_barHeight / 2 + bleedY(); }
    qreal lensHalfWidth() const;
    qreal lensHalfHeight() const;
    qreal elevation() const;
    qreal skew() const { return m_spring.skew; }
    bool isDragging() const { return m_spring.dragging; }
    // No lens while no segment is selected (a value none of them stands
    // for), until the pointer picks one up.
    bool lensShown() const;

    // In the view's points (bleed included).
    Q_INVOKABLE qreal segmentCenterX(int index) const;
    Q_INVOKABLE int segmentIndex(qreal x) const;

    // Every time the owner's items, selection or size change.
    Q_INVOKABLE void configure(int count, int selectedIndex, qreal barWidth, qreal barHeight, bool reduceMotion);
    Q_INVOKABLE void press(qreal x);
    Q_INVOKABLE void drag(qreal x);
    Q_INVOKABLE void release(qreal x);

    GlassSpring& spring() { return m_spring; }

signals:
    // The user released over this segment (also the selected one).
    void commitIndex(int index);
    void layoutChanged();
    void selectionChanged();
    void lensChanged();

private:
    void pulseTap();
    void setIndices(int selected, int hovered);
    qreal clampedToSegments(qreal x) const;

    GlassSpring m_spring { GlassSpring::Kind::SegmentBar };
    int m_segmentCount = 3;
    int m_selectedIndex = 0;
    int m_hoveredIndex = 0;
    qreal m_barWidth = 320;
    qreal m_barHeight = 42;
    bool m_reduceMotion = false;
    bool m_initialized = false;
    double m_pressStart = 0;
    QTimer m_tapRelease;
};
