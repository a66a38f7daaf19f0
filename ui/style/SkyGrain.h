#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A faint, fixed grain over the sky's glow. The glow spans few 8-bit colour
// steps over hundreds of pixels, so without noise its steps show as rings;
// a light or dark touch of at most a few steps per pixel hides them. Drawn
// once per size, from a seeded tile, so every picture is the same.
class SkyGrain : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SkyGrain(QQuickItem* parent = nullptr);

    // The tile: white or black pixels with an alpha of 0 to `maxAlpha`.
    static QImage tile(int side = 128, int maxAlpha = 6);

    void paint(QPainter* painter) override;

private:
    QImage m_tile;
};
