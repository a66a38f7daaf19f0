/*
 * Paints a still background in layers: a solid fill, a radial glow, a tiled grain and, when its
 * strength is above zero, a vertical winter tint. The item holds only that strength and asks for a
 * repaint when it changes. The static draw() does the painting, so another painter can get the
 * same picture without an item.
 */
#include "StillSky.h"

#include "StyleColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>

using stylecolors::colorFromHex;
using stylecolors::macAccent;
using stylecolors::macInk;
using stylecolors::withAlpha;

StillSky::StillSky(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    // This promises that paint() covers every pixel; the solid ink fill that opens draw() keeps
    // the promise.
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void StillSky::setWinterLight(qreal strength)
{
    strength = std::clamp<qreal>(strength, 0, 1);
    // qFuzzyCompare is of no use against zero, the starting strength, so both sides are raised by
    // one.
    if (qFuzzyCompare(strength + 1, m_winterLight + 1))
        return;
    m_winterLight = strength;
    emit winterLightChanged();
    update();
}

QImage StillSky::tile(int side, int maxAlpha)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same grain on every run.
    QRandomGenerator random(0x5eed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int alpha = int(random.bounded(maxAlpha + 1));
            // A premultiplied channel may not exceed its alpha: at alpha 4, white is 4,4,4 and
            // black 0,0,0.
            const int value = random.bounded(2) ? alpha : 0; // premultiplied white, or black
            line[x] = qRgba(value, value, value, alpha);
        }
    }
    return image;
}

void StillSky::paint(QPainter* painter) { draw(painter, boundingRect(), m_winterLight); }

void StillSky::draw(QPainter* painter, const QRectF& all, qreal winterLight)
{
    static const QImage grain = tile();
    painter->fillRect(all, macInk());
    const QPointF centre(all.width() * 0.5, all.height() * 0.18);
    QRadialGradient glow(centre, 560, centre, 20);
    glow.setColorAt(0, withAlpha(colorFromHex(QStringLiteral("2B3582")), 0.22));
    glow.setColorAt(0.5, withAlpha(macAccent(), 0.06));
    glow.setColorAt(1, Qt::transparent);
    painter->fillRect(all, glow);
    painter->drawTiledPixmap(all, QPixmap::fromImage(grain));
    if (winterLight > 0) {
        QLinearGradient winter(0, 0, 0, all.height());
        // Strength scales the alpha, so 0.5 gives 0.03 at the top edge.
        winter.setColorAt(0, withAlpha(colorFromHex(QStringLiteral("9CC4FF")), 0.06 * winterLight));
        winter.setColorAt(0.3, Qt::transparent);
        winter.setColorAt(0.78, Qt::transparent);
        winter.setColorAt(1, withAlpha(colorFromHex(QStringLiteral("B8D4FF")), 0.045 * winterLight));
        painter->fillRect(all, winter);
    }
}
