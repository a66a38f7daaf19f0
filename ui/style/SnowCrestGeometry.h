#pragma once

#include <QPointF>

#include <array>
#include <vector>

// The cap of snow on a button's top edge: a crest that follows the rounded
// corners, four zones where snow builds up and slides off, a shake that
// sends snow off both corners, drifting flakes and glints. Everything is in
// the canvas's points: the canvas reaches 30 points beyond the button at
// each side, 34 above and 98 below, where the slides fall.
namespace snowcrestgeometry {

constexpr double kSideMargin = 30, kTopMargin = 34, kBottomMargin = 98;
constexpr double kShakeSeconds = 2.2;

struct AvalancheZone {
    double centerS, widthS, period, offset, sideSign, maxExtraCrest, maxExtraLip;
};
const std::array<AvalancheZone, 4>& zones();

struct ZoneAmount {
    double crest, lip;
};
struct Slide {
    int zone;
    double progress; // 0 ... 1
};
struct Dot {
    QPointF centre;
    double radius, opacity;
};
struct Chunk {
    QPointF centre;
    double rx, ry, fade;
    bool shadow; // still over the button, so it casts one
};

struct Frame {
    std::array<ZoneAmount, 4> amounts {};
    std::vector<Slide> slides;
    std::vector<QPointF> top, bottom; // 77 points each, left to right
    std::vector<Dot> flakes, glints, puffs;
    std::vector<Chunk> chunks;
};

// Buttons of 80 points wide or less, or 24 high or less, carry no crest.
bool fits(double w, double h);
// The button's top edge at canvas x, following its corners.
double edgeY(double x, double w, double h);
// `shakeTimestamp` is when the trigger last changed (-1000: never).
Frame frame(double w, double h, double t, double shakeTimestamp, bool reduceMotion);

// The outline of a line `width` wide along `line` (2 points or more), with
// square ends: what a pen of that width covers, as one shape to fill, which
// a painter fills many times faster than it strokes the line.
std::vector<QPointF> ridgeBand(const std::vector<QPointF>& line, double width);

} // namespace snowcrestgeometry
