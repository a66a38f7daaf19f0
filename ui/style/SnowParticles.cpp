/*
 * Works out a flake's place and opacity directly from its fixed record and the time, with no
 * step-by-step simulation. table() builds the records once, and the other functions only read the
 * one they are given, so they can be called for moments in any order.
 */
#include "SnowParticles.h"

#include <cmath>
#include <numbers>

namespace snowparticles {

namespace {

    double frac(double v) { return v - std::floor(v); }

    std::vector<SnowParticle> buildTable()
    {
        constexpr double golden = 0.61803398875, twoPi = 2 * std::numbers::pi;
        std::vector<SnowParticle> flakes;
        // The three loops add 44, 26 and 8 flakes, layer by layer from far to near.
        flakes.reserve(78);
        for (int n = 1; n <= 44; ++n)
            flakes.push_back({ frac(golden * n), frac(0.38196601125 * n), 0.022 + 0.016 * frac(0.271 * n),
                6 + 8 * frac(0.419 * n), 0.45 + 0.35 * frac(0.193 * n), twoPi * frac(0.731 * n), 1.1 + frac(0.517 * n),
                0.24 + 0.26 * frac(0.883 * n), 0, false });
        for (int n = 60; n <= 85; ++n)
            flakes.push_back({ frac(golden * n), frac(0.7548776662 * n), 0.042 + 0.026 * frac(0.313 * n),
                12 + 14 * frac(0.577 * n), 0.55 + 0.45 * frac(0.229 * n), twoPi * frac(0.647 * n),
                2.1 + 1.9 * frac(0.433 * n), 0.34 + 0.32 * frac(0.691 * n), 1, (n - 60) % 3 == 0 });
        for (int n = 120; n <= 127; ++n)
            flakes.push_back({ frac(golden * n), frac(0.56984029 * n), 0.068 + 0.028 * frac(0.173 * n),
                18 + 16 * frac(0.371 * n), 0.4 + 0.3 * frac(0.293 * n), twoPi * frac(0.811 * n),
                5.2 + 3.4 * frac(0.613 * n), 0.1 + 0.09 * frac(0.447 * n), 2, false });
        return flakes;
    }

} // namespace

const std::vector<SnowParticle>& table()
{
    static const std::vector<SnowParticle> flakes = buildTable();
    return flakes;
}

QPointF fallingPosition(const SnowParticle& p, double t, QSizeF size)
{
    const double w = std::max(size.width(), 1.0);
    const double h = std::max(size.height(), 1.0) + 24;
    // For a height of 100, y runs from -12 to 112 before it wraps, so the jump happens out of
    // sight.
    const double y = std::fmod(p.speed * t + p.ySeed, 1.0) * h - 12;
    // fmod() keeps the sign of a negative sway, hence the added width and second fmod(): at width
    // 100, -5 becomes 95.
    const double x = std::fmod(std::fmod(std::sin(p.swayFreq * t + p.phase) * p.swayAmp + p.xSeed * w, w) + w, w);
    return { x, y };
}

// The twinkle swings between 0.72 and 1 times the flake's own opacity.
double fallingAlpha(const SnowParticle& p, double t) { return (0.86 + 0.14 * std::sin(1.8 * t + p.phase)) * p.opacity; }

QPointF stillPosition(const SnowParticle& p, QSizeF size)
{
    return { p.xSeed * std::max(size.width(), 1.0), p.ySeed * std::max(size.height(), 1.0) };
}

} // namespace snowparticles
