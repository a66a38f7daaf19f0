#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// What never moves in the sky, drawn once into one picture (again only when
// the size or the winter light changes): the ink, the soft blue and peach
// light near the top, a fine grain over it, and the winter season's cold
// light at the top and the bottom, at `winterLight` of its strength. Every
// frame of the stars and the snow then repaints its few pixels from this one
// picture instead of from each layer over again.
class StillSky : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal winterLight READ winterLight WRITE setWinterLight NOTIFY winterLightChanged)
public:
    explicit StillSky(QQuickItem* parent = nullptr);

    qreal winterLight() const { return m_winterLight; }
    void setWinterLight(qreal strength);

    // The grain: white or black pixels with an alpha of 0 to `maxAlpha`. The
    // glow spans few 8-bit colour steps over hundreds of pixels, so without
    // it its steps show as rings.
    static QImage tile(int side = 128, int maxAlpha = 6);

    void paint(QPainter* painter) override;
    // The still sky over `area`, with the winter light at `winterLight`.
    static void draw(QPainter* painter, const QRectF& area, qreal winterLight);

signals:
    void winterLightChanged();

private:
    qreal m_winterLight = 0;
};
