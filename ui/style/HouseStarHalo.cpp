/*
 * Lays a fixed table of stars around the house and animates them as sprites. The pictures are
 * drawn for the whole table, whatever the stage; each frame then picks the stars the current stage
 * admits and names their pictures by table row. Both steps must therefore keep the table's order
 * and use the same scale.
 */
#include "HouseStarHalo.h"

#include "StyleColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using stylecolors::withAlpha;

namespace {

const QColor kWarmCore = QColor::fromRgbF(1.0f, 0.93f, 0.72f);
const QColor kWarmGlow = QColor::fromRgbF(0.98f, 0.74f, 0.42f);
const QColor kCoolCore = QColor::fromRgbF(0.9f, 0.95f, 1.0f);
const QColor kCoolGlow = QColor::fromRgbF(0.68f, 0.82f, 1.0f);

} // namespace

HouseStarHalo::HouseStarHalo(QQuickItem* parent)
    : SpriteDecoration(4, false, parent)
{
}

void HouseStarHalo::setStage(int stage)
{
    // Clamped before the comparison, so asking for 7 while already at 4 emits nothing and redraws
    // nothing.
    stage = std::clamp(stage, 0, 4);
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged();
    update();
}

const QList<HouseStarHalo::Star>& HouseStarHalo::stars()
{
    // Positions are fractions of the item's width and height, sizes are radii in points at scale
    // 1. Rows need not be sorted by minStage, since each one is tested on its own.
    static const QList<Star> table {
        { 0.2, 0.22, 5.2, true, true, 0.3, 1.3, 0 },
        { 0.36, 0.12, 6.4, true, true, 1.7, 1.0, 0 },
        { 0.63, 0.13, 4.8, false, true, 2.8, 1.4, 0 },
        { 0.82, 0.26, 5.6, true, true, 0.9, 1.1, 0 },
        { 0.11, 0.38, 4.2, false, true, 3.6, 1.5, 0 },
        { 0.9, 0.4, 4.4, false, true, 4.4, 1.2, 0 },
        { 0.14, 0.74, 3.8, true, false, 2.1, 1.6, 1 },
        { 0.86, 0.73, 4.0, true, false, 5.0, 1.3, 1 },
        { 0.27, 0.18, 3.6, true, false, 1.1, 1.8, 2 },
        { 0.48, 0.15, 4.4, true, true, 4.1, 1.1, 2 },
        { 0.08, 0.54, 3.8, true, false, 2.5, 1.7, 2 },
        { 0.92, 0.56, 4.6, true, true, 0.7, 1.2, 3 },
        { 0.3, 0.86, 4.2, true, true, 3.2, 1.4, 3 },
        { 0.73, 0.85, 4.5, true, true, 5.5, 1.1, 4 },
    };
    return table;
}

int HouseStarHalo::visibleStarCount(int stage)
{
    return int(std::count_if(stars().begin(), stars().end(), [stage](const Star& s) { return s.minStage <= stage; }));
}

namespace {

// A star's twinkle swells it up to this much; its picture is drawn that large.
constexpr double kFullPulse = 0.86 + 0.18;

// The shorter side decides, so a 170 by 400 item draws its stars at half size.
double haloScale(double w, double h) { return std::min(w, h) / 340.0; }

} // namespace

QList<QImage> HouseStarHalo::pictures(qreal dpr) const
{
    const double scale = haloScale(width(), height());
    QList<QImage> out;
    for (const Star& s : stars()) {
        // At scale 1 the first star has r = 5.2 * 1.04, about 5.4, and a glow reaching g, about
        // 14.1. The canvas adds a point on each side for the antialiased edge.
        const double r = s.size * scale * kFullPulse, g = 2.6 * r;
        QImage image = canvas(QSizeF(2 * g + 2, 2 * g + 2), dpr);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF c(g + 1, g + 1);
        const QColor glow = s.warm ? kWarmGlow : kCoolGlow;
        const QColor core = s.warm ? kWarmCore : kCoolCore;

        QRadialGradient halo(c, g);
        halo.setColorAt(0, withAlpha(glow, 0.36));
        halo.setColorAt(0.5, withAlpha(glow, 0.1));
        halo.setColorAt(1, withAlpha(glow, 0));
        painter.setBrush(halo);
        painter.drawEllipse(c, g, g);

        if (s.diamond) {
            // The inner corners lie on the diagonals, 0.26 r from the centre, which pinches the
            // shape into four points.
            const double k = 0.26 * r * 0.7071;
            QPainterPath star;
            star.moveTo(c.x(), c.y() - r);
            star.lineTo(c.x() + k, c.y() - k);
            star.lineTo(c.x() + r, c.y());
            star.lineTo(c.x() + k, c.y() + k);
            star.lineTo(c.x(), c.y() + r);
            star.lineTo(c.x() - k, c.y() + k);
            star.lineTo(c.x() - r, c.y());
            star.lineTo(c.x() - k, c.y() - k);
            star.closeSubpath();
            painter.setBrush(withAlpha(core, 0.92));
            painter.drawPath(star);
        } else {
            painter.setBrush(withAlpha(core, 0.9));
            painter.drawEllipse(c, 0.48 * r, 0.48 * r);
        }
        out << image;
    }
    return out;
}

void HouseStarHalo::frame(double t, QList<Sprite>& sprites) const
{
    const double w = width(), h = height();
    if (w <= 40 || h <= 40)
        return;
    const double scale = haloScale(w, h);
    const bool reduce = reduceMotion();
    const auto& table = stars();
    for (int i = 0; i < table.size(); ++i) {
        const Star& s = table[i];
        if (s.minStage > m_stage)
            continue;
        // Runs from 0.42 to 1, so a shown star never fades out completely.
        const double tw = reduce ? 0.82 : 0.42 + 0.58 * (0.5 + 0.5 * std::sin(s.speed * t + s.phase));
        const double bob = reduce ? 0 : std::sin(s.phase + 0.7 * t) * 2.2 * scale;
        // Divided by the pulse the picture was drawn at, the scale stays between about 0.9 and 1:
        // the picture is shrunk, never enlarged and softened.
        sprites << Sprite { i, QPointF(s.x * w, s.y * h + bob), tw, (0.86 + 0.18 * tw) / kFullPulse };
    }
}
