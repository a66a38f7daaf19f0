#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The outline GradientRim draws, as a picture painted once per change: on
// the software renderer a shape is drawn again, with all under and over it,
// for every frame of its window, whatever changed, where a picture is
// copied only where something changed.
class RimPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius MEMBER m_radius WRITE setRadius NOTIFY looksChanged)
    Q_PROPERTY(qreal thickness MEMBER m_thickness WRITE setThickness NOTIFY looksChanged)
    Q_PROPERTY(bool vertical MEMBER m_vertical WRITE setVertical NOTIFY looksChanged)
    Q_PROPERTY(QColor startColor MEMBER m_start WRITE setStartColor NOTIFY looksChanged)
    Q_PROPERTY(QColor endColor MEMBER m_end WRITE setEndColor NOTIFY looksChanged)
    // A colour half-way, or undefined for none.
    Q_PROPERTY(QVariant middleColor MEMBER m_middle WRITE setMiddleColor NOTIFY looksChanged)
    // Colours spaced evenly round the centre from `conicalAngle` (degrees,
    // counter-clockwise), instead of the linear run; none for the linear.
    Q_PROPERTY(QVariantList conicalColors MEMBER m_conicalColors WRITE setConicalColors NOTIFY looksChanged)
    Q_PROPERTY(qreal conicalAngle MEMBER m_conicalAngle WRITE setConicalAngle NOTIFY looksChanged)
    // The whole outline in this picture's coordinates, when the picture
    // shows only a part of it (empty: the picture's own bounds).
    Q_PROPERTY(QRectF ringRect MEMBER m_ringRect WRITE setRingRect NOTIFY looksChanged)
public:
    explicit RimPicture(QQuickItem* parent = nullptr);

    void setRadius(qreal radius) { change(m_radius, radius); }
    void setThickness(qreal thickness) { change(m_thickness, thickness); }
    void setVertical(bool vertical) { change(m_vertical, vertical); }
    void setStartColor(const QColor& color) { change(m_start, color); }
    void setEndColor(const QColor& color) { change(m_end, color); }
    void setMiddleColor(const QVariant& color) { change(m_middle, color); }
    void setConicalColors(const QVariantList& colors) { change(m_conicalColors, colors); }
    void setConicalAngle(qreal angle) { change(m_conicalAngle, angle); }
    void setRingRect(const QRectF& rect) { change(m_ringRect, rect); }

    void paint(QPainter* painter) override;

signals:
    void looksChanged();

private:
    template <typename T> void change(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit looksChanged();
        update();
    }

    qreal m_radius = 0;
    qreal m_thickness = 1;
    bool m_vertical = false;
    QColor m_start = Qt::white;
    QColor m_end = Qt::transparent;
    QVariant m_middle;
    QVariantList m_conicalColors;
    qreal m_conicalAngle = 0;
    QRectF m_ringRect;
};
