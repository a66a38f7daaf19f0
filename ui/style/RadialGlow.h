#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A soft light that spreads from `centre` (in the item's coordinates) to
// `radius`, starting at a disc of `focalRadius`: `innerColor` there,
// `middleColor` half-way and `outerColor` at the edge and beyond, over the
// whole item. Drawn once into a picture (again only when a property or the
// size changes), so what animates under it repaints from that picture.
// Takes no pointer input.
class RadialGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF centre READ centre WRITE setCentre NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal focalRadius READ focalRadius WRITE setFocalRadius NOTIFY changed)
    Q_PROPERTY(QColor innerColor READ innerColor WRITE setInnerColor NOTIFY changed)
    Q_PROPERTY(QColor middleColor READ middleColor WRITE setMiddleColor NOTIFY changed)
    Q_PROPERTY(QColor outerColor READ outerColor WRITE setOuterColor NOTIFY changed)
    // The item's corners rounded by this much (the card it lights).
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
public:
    struct Light {
        QPointF centre;
        qreal radius = 0;
        qreal focalRadius = 0;
        QColor inner = Qt::transparent;
        QColor middle = Qt::transparent;
        QColor outer = Qt::transparent;
        // Paints it over `area`.
        void paint(QPainter* painter, const QRectF& area) const;
    };

    explicit RadialGlow(QQuickItem* parent = nullptr);

    QPointF centre() const { return m_light.centre; }
    void setCentre(QPointF centre) { set(m_light.centre, centre); }
    qreal radius() const { return m_light.radius; }
    void setRadius(qreal radius) { set(m_light.radius, radius); }
    qreal focalRadius() const { return m_light.focalRadius; }
    void setFocalRadius(qreal radius) { set(m_light.focalRadius, radius); }
    QColor innerColor() const { return m_light.inner; }
    void setInnerColor(const QColor& color) { set(m_light.inner, color); }
    QColor middleColor() const { return m_light.middle; }
    void setMiddleColor(const QColor& color) { set(m_light.middle, color); }
    QColor outerColor() const { return m_light.outer; }
    void setOuterColor(const QColor& color) { set(m_light.outer, color); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius) { set(m_cornerRadius, radius); }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    template <typename T> void set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
        update();
    }

    Light m_light;
    qreal m_cornerRadius = 0;
};
