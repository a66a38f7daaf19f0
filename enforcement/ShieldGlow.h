#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QVariantList>

namespace enforcement {

// A radial glow of the shield, centred in the item, painted once per size
// into one picture: the backdrop (the window's colour, the night ink over it
// and a wide glow from the accent to dark at the edges) and the halo around
// the house. A frame of the animated decorations over it then copies its
// pixels instead of working the gradient out again, and sends the display
// only the area that changed; where the window's colour is opaque, so is the
// picture, and nothing under it is drawn. The shields of screens of one size
// share one picture.
class ShieldGlow : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QColor base READ base WRITE setBase NOTIFY lookChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY lookChanged)
    Q_PROPERTY(qreal inkOpacity READ inkOpacity WRITE setInkOpacity NOTIFY lookChanged)
    // Points; the focal disc's radius is where the first stop's colour ends.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(qreal focalRadius READ focalRadius WRITE setFocalRadius NOTIFY lookChanged)
    // A list of { position, color }.
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY lookChanged)
public:
    explicit ShieldGlow(QQuickItem* parent = nullptr);

    // Makes the type known to QML as Quorvanel.Shield's ShieldGlow.
    static void registerType();

    QColor base() const { return m_base; }
    void setBase(const QColor& colour);
    QColor ink() const { return m_ink; }
    void setInk(const QColor& colour);
    qreal inkOpacity() const { return m_inkOpacity; }
    void setInkOpacity(qreal opacity);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal focalRadius() const { return m_focalRadius; }
    void setFocalRadius(qreal radius);
    QVariantList stops() const;
    void setStops(const QVariantList& stops);

    // The picture for `pixels` at `dpr`.
    QImage picture(QSize pixels, qreal dpr) const;

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template <typename T> void change(T& field, const T& value);

    QColor m_base = Qt::transparent;
    QColor m_ink = Qt::transparent;
    qreal m_inkOpacity = 1;
    qreal m_radius = 0;
    qreal m_focalRadius = 0;
    QGradientStops m_stops;
    bool m_changed = true;
};

} // namespace enforcement
