/*
 * Shows the flakes of snowparticles::table() as ready-made pictures whose place, opacity and turn
 * follow from the time alone. snowPictures() and snowSprites() are static and share one numbering,
 * so a change to the order or to the test for a crystal in one must be made in the other and in
 * turnedPicture(). Flakes that touch a sheltered region are hidden. frame() remembers the region
 * it drew with, and a hook on the window asks for a new frame when that region has changed.
 */
#include "HolidaySnowfall.h"

#include "FrameTicker.h"
#include "SnowParticles.h"
#include "SnowShelter.h"
#include "StyleColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

using stylecolors::colorFromHex;
using stylecolors::withAlpha;

namespace {

// The pictures: the falling look of every flake, then every flake as a still
// dot, then each crystal turned in steps.
int stillPicture(size_t index) { return int(snowparticles::table().size() + index); }

// A crystal's six arms repeat every 60 degrees; drawn turned in 5 degree
// steps, a turning crystal is a picture copied to whole pixels instead of
// one resampled every frame. Its arm tips move a third of a pixel a step.
constexpr int kTurnSteps = 12;
constexpr double kTurnStep = 60.0 / kTurnSteps;

// Finds the picture for a crystal turned by any angle. `index` must be that of a flake that passes
// the test below, as the crystals before it are counted to find its block of twelve.
int turnedPicture(size_t index, double degrees)
{
    const auto& table = snowparticles::table();
    const int crystal = int(std::count_if(table.begin(), table.begin() + std::ptrdiff_t(index),
        [](const auto& f) { return f.layer != 2 && f.isCrystal; }));
    // The second fmod brings negative angles into range: -10 becomes 50.
    const double turn = std::fmod(std::fmod(degrees, 60.0) + 60.0, 60.0);
    // 58 degrees rounds to step 12, which wraps to 0: a turn of 60 degrees looks like none.
    const int step = int(std::lround(turn / kTurnStep)) % kTurnSteps;
    return int(2 * table.size()) + crystal * kTurnSteps + step;
}

// The arms are drawn at this share of the centre dot's strength, which the
// frame's opacity then scales together.
constexpr double kArmShare = 0.92 / 1.15;

} // namespace

HolidaySnowfall::HolidaySnowfall(QQuickItem* parent)
    : SpriteDecoration(FrameTicker::kFramesPerSecond, true, parent)
{
}

void HolidaySnowfall::itemChange(ItemChange change, const ItemChangeData& value)
{
    SpriteDecoration::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // Drops the hook on the former window, so a move between windows leaves one connection. The
    // new window is null when the item leaves the scene.
    disconnect(m_frameHook);
    // This signal comes on the GUI thread before the window syncs its items, where an item may
    // still ask for an update.
    if (value.window)
        m_frameHook = connect(value.window, &QQuickWindow::afterAnimating, this, &HolidaySnowfall::followShelters);
}

void HolidaySnowfall::followShelters()
{
    // frame() stores the region it used, so the requests stop once the new one is drawn.
    if (isShown() && isVisible() && SnowShelter::coveredIn(this) != m_drawnShelter)
        update();
}

QList<QImage> HolidaySnowfall::pictures(qreal dpr) const { return snowPictures(dpr); }

QList<QImage> HolidaySnowfall::snowPictures(qreal dpr)
{
    const QColor white(Qt::white), nearTint = colorFromHex(QStringLiteral("DCEBFF"));
    const auto dot = [dpr, &white](double radius) {
        QImage image = canvas(QSizeF(2 * radius + 2, 2 * radius + 2), dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(radius + 1, radius + 1), radius, radius);
        return image;
    };
    const auto crystal = [dpr, &white](double radius, double degrees) {
        // The arms reach beyond the flake's radius; the extra 1.5 points hold the pen's width and
        // the soft edge. snowSprites() uses the same sum as its reach.
        const double arm = radius * 1.55, half = arm + 1.5;
        QImage image = canvas(QSizeF(2 * half, 2 * half), dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(half, half);
        QPainterPath arms;
        // Three lines through the centre, 60 degrees apart, make the six arms.
        for (int k = 0; k < 3; ++k) {
            const double angle = k * std::numbers::pi / 3 + degrees * std::numbers::pi / 180;
            const QPointF d(arm * std::cos(angle), arm * std::sin(angle));
            arms.moveTo(c - d);
            arms.lineTo(c + d);
        }
        p.strokePath(arms, QPen(withAlpha(white, kArmShare), 0.95));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(c, 1.1, 1.1);
        return image;
    };
    QList<QImage> out;
    for (const auto& flake : snowparticles::table()) {
        // Layer 2 is tested first, so such a flake is a soft disc even if it is marked as a
        // crystal.
        if (flake.layer == 2) {
            const double r = flake.radius;
            QImage image = canvas(QSizeF(2 * r + 2, 2 * r + 2), dpr);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            const QPointF c(r + 1, r + 1);
            QRadialGradient g(c, r);
            g.setColorAt(0, white);
            g.setColorAt(0.5, withAlpha(nearTint, 0.42));
            g.setColorAt(1, Qt::transparent);
            p.setBrush(g);
            p.drawEllipse(c, r, r);
            out << image;
        } else if (flake.isCrystal) {
            out << crystal(flake.radius, 0);
        } else {
            out << dot(flake.radius);
        }
    }
    // Flakes of layer 2 get a dot too, although the still scene skips them, so that a flake's
    // still picture is always the table's size plus its index.
    for (const auto& flake : snowparticles::table())
        out << dot(flake.radius);
    for (const auto& flake : snowparticles::table()) {
        if (flake.layer != 2 && flake.isCrystal) {
            for (int step = 0; step < kTurnSteps; ++step)
                out << crystal(flake.radius, step * kTurnStep);
        }
    }
    return out;
}

void HolidaySnowfall::frame(double t, QList<Sprite>& sprites) const
{
    // Kept for followShelters(), and the same copy goes to the sprites so that both speak of one
    // region.
    m_drawnShelter = SnowShelter::coveredIn(this);
    snowSprites(t, QSizeF(width(), height()), reduceMotion(), m_drawnShelter, sprites);
}

void HolidaySnowfall::snowSprites(
    double t, QSizeF size, bool reduceMotion, const QRegion& shelter, QList<Sprite>& sprites)
{
    const auto sheltered = [&shelter](QPointF at, double reach) {
        // The flake's square is widened to whole units, so a flake counts as covered as soon as
        // its square touches the shelter.
        return !shelter.isEmpty()
            && shelter.intersects(QRectF(at - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect());
    };
    const auto& table = snowparticles::table();
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& flake = table[i];
        if (reduceMotion) {
            if (flake.layer == 2)
                continue;
            const QPointF at = snowparticles::stillPosition(flake, size);
            sprites << Sprite { stillPicture(i), at, sheltered(at, flake.radius + 1) ? 0 : flake.opacity * 0.75 };
            continue;
        }
        const QPointF at = snowparticles::fallingPosition(flake, t, size);
        const double alpha = snowparticles::fallingAlpha(flake, t);
        Sprite s { int(i), at, alpha };
        double reach = flake.radius + 1;
        if (flake.layer != 2 && flake.isCrystal) {
            // The factor 1.15 goes with kArmShare: at an alpha of 0.6 the centre dot shows at 0.69
            // and the arms at 0.552, which is 0.92 of 0.6. Above about 0.87 the cap holds both.
            s.opacity = std::min(alpha * 1.15, 1.0);
            // 0.35 radians a second is about 20 degrees, so the picture changes about four times a
            // second.
            s.image = turnedPicture(i, (flake.phase + 0.35 * t) * 180 / std::numbers::pi);
            reach = flake.radius * 1.55 + 1.5;
        }
        // A covered flake stays in the list at opacity 0, so the number and order of sprites do
        // not depend on the shelter.
        if (sheltered(at, reach))
            s.opacity = 0;
        sprites << s;
    }
}
