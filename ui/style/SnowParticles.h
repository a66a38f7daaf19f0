#pragma once

#include <QPointF>
#include <QSizeF>

#include <vector>

// The snowfall over the night sky: 78 flakes in three layers (far, middle,
// near), each from a fixed rule of its number, so every window shows the
// same snow at the same moment and nothing random is kept.
namespace snowparticles {

struct SnowParticle {
    double xSeed, ySeed; // 0 ... 1, fractions of the width and height
    double speed; // heights per second
    double swayAmp; // points
    double swayFreq; // radians per second
    double phase; // radians
    double radius; // points
    double opacity;
    int layer; // 0 far, 1 middle, 2 near
    bool isCrystal;
};

const std::vector<SnowParticle>& table();

// Where a flake is at time t over a canvas of `size` (an empty canvas counts
// as one point): flakes enter 12 points above the top and leave 12 below.
QPointF fallingPosition(const SnowParticle& p, double t, QSizeF size);
double fallingAlpha(const SnowParticle& p, double t);

// The still snow shown with reduce motion: the far and middle layers only.
QPointF stillPosition(const SnowParticle& p, QSizeF size);

} // namespace snowparticles
