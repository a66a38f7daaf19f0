/*
 * Builds a small noise image once, in the constructor, and repeats it across the item's bounds at
 * every paint.
 */
#include "SkyGrain.h"

#include <QPainter>
#include <QRandomGenerator>

SkyGrain::SkyGrain(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_tile(tile())
{
    setAntialiasing(false);
}

QImage SkyGrain::tile(int side, int maxAlpha)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same pixels on every call with the same arguments.
    QRandomGenerator random(0x5eed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // bounded() excludes its argument, so + 1 lets maxAlpha itself occur.
            const int alpha = int(random.bounded(maxAlpha + 1));
            const int value = random.bounded(2) ? alpha : 0; // premultiplied white, or black
            line[x] = qRgba(value, value, value, alpha);
        }
    }
    return image;
}

void SkyGrain::paint(QPainter* painter) { painter->drawTiledPixmap(boundingRect(), QPixmap::fromImage(m_tile)); }
