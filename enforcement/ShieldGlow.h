#pragma once

#include <QColor>
#include <QQuickPaintedItem>

namespace enforcement {

// The shield's backdrop: the window's colour, the night ink over it, and a
// wide radial glow from the accent at the centre to dark at the edges. It is
// painted once per size into one picture, opaque where the window's colour
// is: a frame of the animated decorations over it then copies its pixels
// instead of working the gradient out again, draws nothing under it, and
// sends the display only the area that changed.
class ShieldBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor base READ base WRITE setBase NOTIFY coloursChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY coloursChanged)
    Q_PROPERTY(qreal inkOpacity READ inkOpacity WRITE setInkOpacity NOTIFY coloursChanged)
    Q_PROPERTY(QColor centreColor READ centreColor WRITE setCentreColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor middleColor READ middleColor WRITE setMiddleColor NOTIFY coloursChanged)
    Q_PROPERTY(QColor edgeColor READ edgeColor WRITE setEdgeColor NOTIFY coloursChanged)
public:
    // The glow's reach and the radius of its focal disc, in points.
    static constexpr qreal kGlowRadius = 680;
    static constexpr qreal kFocalRadius = 30;

    explicit ShieldBackdrop(QQuickItem* parent = nullptr);

    // Makes the type known to QML as Quorvanel.Shield's ShieldBackdrop.
    static void registerType();

    QColor base() const { return m_base; }
    void setBase(const QColor& colour);
    QColor ink() const { return m_ink; }
    void setInk(const QColor& colour);
    qreal inkOpacity() const { return m_inkOpacity; }
    void setInkOpacity(qreal opacity);
    QColor centreColor() const { return m_centre; }
    void setCentreColor(const QColor& colour);
    QColor middleColor() const { return m_middle; }
    void setMiddleColor(const QColor& colour);
    QColor edgeColor() const { return m_edge; }
    void setEdgeColor(const QColor& colour);

    void paint(QPainter* painter) override;

signals:
    void coloursChanged();

private:
    void change(QColor& field, const QColor& colour);

    QColor m_base = Qt::transparent;
    QColor m_ink = Qt::transparent;
    qreal m_inkOpacity = 1;
    QColor m_centre = Qt::transparent;
    QColor m_middle = Qt::transparent;
    QColor m_edge = Qt::transparent;
};

} // namespace enforcement
