/*
 * Paints the wire, a sprig of holly, the glows and the bulbs once for a given width, then picks
 * from them for a moment `t`. What links the two halves is the picture number: frame() computes it
 * from a bulb's place in the list, its colour and its twinkle level, so the order in which
 * pictures() appends must match the constants below. Both ask garlandgeometry with the item's
 * width, which gives them the same bulbs in the same order. The twinkle is rounded to a level
 * first, and glow and glass both use that level.
 */
#include "HolidayGarland.h"

#include "GarlandGeometry.h"
#include "StyleColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

using stylecolors::colorFromHex;
using stylecolors::withAlpha;

namespace {

// The twinkle runs from 0.52 to 1 (0.94 with reduce motion).
constexpr double kLowestTwinkle = 0.52;
// 0.48 / 0.06 gives 8 steps, so 9 levels with both ends counted. Rounding keeps a quotient just
// under 8 from losing a level.
const int kTwinkleLevels = int(std::lround((1 - kLowestTwinkle) / HolidayGarland::kTwinkleStep)) + 1;

int twinkleLevel(double tw)
{
    // A twinkle of 0.75 gives 0.23 / 0.06 = 3.83, level 4. The clamp matters because a level
    // outside 0 to 8 would name a picture of a neighbouring bulb or a glow.
    return std::clamp(int(std::lround((tw - kLowestTwinkle) / HolidayGarland::kTwinkleStep)), 0, kTwinkleLevels - 1);
}

// Pictures: the wire, the holly, one glow per colour, then each bulb at
// every twinkle level.
constexpr int kWirePicture = 0, kHollyPicture = 1, kFirstGlow = 2;
// The 5 must equal the number of entries in bulbColours(), since pictures() appends one glow for
// each; otherwise the bulb numbers shift.
constexpr int kFirstBulb = kFirstGlow + 5;
constexpr double kGlowRadius = 22;
// Half the edge of a bulb's canvas, measured from the socket, so the tip stays inside at whatever
// angle the bulb is turned.
constexpr double kBulbReach = 15; // the drop hangs 14.2 points below its socket
// Puts the glow's centre about halfway down the glass. The offset is not turned with the bulb's
// tilt.
const QPointF kGlowDrop(0, 7.2);

} // namespace

HolidayGarland::HolidayGarland(QQuickItem* parent)
    : SpriteDecoration(4, true, parent)
{
}

QList<QImage> HolidayGarland::pictures(qreal dpr) const
{
    const double w = width();
    QList<QImage> out;
    QImage wire = canvas(size(), dpr);
    {
        QPainter p(&wire);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& s : garlandgeometry::segments(w)) {
            QPainterPath path(s.from);
            path.quadTo(s.control, s.to);
            // The thin light stroke must follow the wide dark one, or it would be covered.
            p.strokePath(path, QPen(withAlpha(colorFromHex(QStringLiteral("1B4D38")), 0.92), 2.4));
            p.strokePath(path, QPen(withAlpha(colorFromHex(QStringLiteral("8CE0B1")), 0.32), 0.9));
        }
    }
    out << wire;

    QImage holly = canvas(QSizeF(22, 22), dpr);
    {
        QPainter p(&holly);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF joint(11, 11);
        const QColor leaf = withAlpha(colorFromHex(QStringLiteral("26734D")), 0.95),
                     berry = colorFromHex(QStringLiteral("FF3B4E"));
        // Angles in radians, about 31 and 146 degrees to either side. A leaf's ellipse starts at x
        // = 0, so it turns about its stem end at the joint.
        for (double angle : { -0.55, 0.55, 2.55, -2.55 }) {
            p.save();
            p.translate(joint);
            p.rotate(qRadiansToDegrees(angle));
            p.setBrush(leaf);
            p.drawEllipse(QRectF(0, -2.1, 7.5, 4.2));
            p.restore();
        }
        for (const QPointF& offset : { QPointF(-1.8, -1), QPointF(1.8, -1), QPointF(0, 1.6) }) {
            const QPointF c = joint + offset;
            p.setBrush(berry);
            p.drawEllipse(c, 2, 2);
            p.setBrush(withAlpha(Qt::white, 0.75));
            p.drawEllipse(QRectF(c.x() - 1.1, c.y() - 1.2, 1.2, 1.2));
        }
    }
    out << holly;

    // A glow's every stop scales with the twinkle: drawn at full strength,
    // the frame's opacity does the rest exactly.
    for (const auto& colours : garlandgeometry::bulbColours()) {
        QImage glow = canvas(QSizeF(2 * kGlowRadius + 2, 2 * kGlowRadius + 2), dpr);
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF c(kGlowRadius + 1, kGlowRadius + 1);
        QRadialGradient outer(c, kGlowRadius);
        outer.setColorAt(0, withAlpha(colours.deep, 0.42));
        outer.setColorAt(0.5, withAlpha(colours.deep, 0.16));
        outer.setColorAt(1, Qt::transparent);
        p.setBrush(outer);
        p.drawEllipse(c, kGlowRadius, kGlowRadius);
        // A smaller, brighter core in the base colour lies over the wide halo.
        QRadialGradient inner(c, 10.5);
        inner.setColorAt(0, withAlpha(colours.base, 0.75));
        inner.setColorAt(1, Qt::transparent);
        p.setBrush(inner);
        p.drawEllipse(c, 10.5, 10.5);
        out << glow;
    }

    // The glass keeps its highlight whatever the twinkle: one picture per level.
    const QColor socketLight = colorFromHex(QStringLiteral("FFE09E")),
                 socketDark = colorFromHex(QStringLiteral("A87B32"));
    // The order here is bulb by bulb, with its levels from dark to bright; frame() relies on it.
    for (const auto& bulb : garlandgeometry::bulbs(w)) {
        const auto& colours = garlandgeometry::bulbColours()[size_t(bulb.colourIndex)];
        for (int level = 0; level < kTwinkleLevels; ++level) {
            const double tw = kLowestTwinkle + level * kTwinkleStep;
            QImage picture = canvas(QSizeF(2 * kBulbReach, 2 * kBulbReach), dpr);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // The socket sits in the middle of the canvas, so a sprite placed at the bulb's
            // position puts the socket there and the tilt turns the drop about it.
            p.translate(kBulbReach, kBulbReach);
            p.rotate(qRadiansToDegrees(bulb.tilt));
            QLinearGradient socket(-2.4, 0, 2.4, 0);
            socket.setColorAt(0, socketLight);
            socket.setColorAt(1, socketDark);
            p.setBrush(socket);
            p.drawRoundedRect(QRectF(-2.4, -0.6, 4.8, 3.6), 1.1, 1.1);
            QPainterPath drop(QPointF(-2.2, 2.6));
            drop.cubicTo(QPointF(-5.4, 6.2), QPointF(-2.6, 12.6), QPointF(0, 14.2));
            drop.cubicTo(QPointF(2.6, 12.6), QPointF(5.4, 6.2), QPointF(2.2, 2.6));
            drop.closeSubpath();
            QRadialGradient glass(QPointF(-0.6, 7.4), 6.8);
            glass.setColorAt(0.4 / 6.8, withAlpha(colours.highlight, 0.98));
            // The twinkle weakens the base and deep colours but not the highlight, which one
            // opacity for the whole picture could not do. At level 3, tw is 0.7 and the base alpha
            // 0.672.
            glass.setColorAt(0.5, withAlpha(colours.base, 0.96 * tw));
            glass.setColorAt(1, withAlpha(colours.deep, 0.9 * tw));
            p.setBrush(glass);
            p.drawPath(drop);
            p.setBrush(withAlpha(Qt::white, 0.78));
            p.drawEllipse(QRectF(-2.3, 4.4, 1.7, 4.6));
            out << picture;
        }
    }
    return out;
}

void HolidayGarland::frame(double t, QList<Sprite>& sprites) const
{
    const double w = width();
    // Without segments the list stays empty, so neither holly nor bulbs appear without a wire.
    if (garlandgeometry::segments(w).empty())
        return;
    sprites << Sprite { kWirePicture, QPointF(w / 2, height() / 2) };
    const auto bulbs = garlandgeometry::bulbs(w);
    for (size_t i = 0; i < bulbs.size(); ++i) {
        const auto& bulb = bulbs[i];
        const double tw = garlandgeometry::twinkle(bulb.runningNumber, t, reduceMotion());
        const int level = twinkleLevel(tw);
        // The glow goes in before its bulb so that the glass lies over it. Its opacity is the
        // rounded twinkle: 0.75 becomes level 4 and shows as 0.76.
        sprites << Sprite { kFirstGlow + bulb.colourIndex, bulb.position + kGlowDrop,
            kLowestTwinkle + level * kTwinkleStep };
        // Bulb 2 at level 4 is picture 7 + 2 * 9 + 4 = 29.
        sprites << Sprite { kFirstBulb + int(i) * kTwinkleLevels + level, bulb.position };
    }
    for (const QPointF& joint : garlandgeometry::hollyJoints(w))
        sprites << Sprite { kHollyPicture, joint };
}
