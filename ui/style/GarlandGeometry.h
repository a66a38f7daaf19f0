#pragma once

#include <QColor>
#include <QPointF>

#include <array>
#include <vector>

// The holiday garland along the top of a window: three sagging wire
// segments of glass bulbs whose colours run on from segment to segment.
namespace garlandgeometry {

struct WireSegment {
    QPointF from, control, to;
};

struct Bulb {
    QPointF position;
    double tilt; // radians
    int colourIndex; // 0 ... 4
    int runningNumber; // over every segment drawn so far
};

struct BulbColours {
    QColor base, highlight, deep;
};

// The band the garland hangs in; narrower windows get no garland.
constexpr double kBandHeight = 54;
constexpr double kMinimumWidth = 260;

const std::array<BulbColours, 5>& bulbColours();

// Segments wider than 50 points, in order; none for a window too narrow.
std::vector<WireSegment> segments(double width);
// Bulbs for a wire of `length` points: one per 46 points, at least 4.
int bulbCount(double length);
std::vector<Bulb> bulbs(double width);
// Holly sits where the segments meet.
std::array<QPointF, 2> hollyJoints(double width);

double twinkle(int runningNumber, double t, bool reduceMotion);

} // namespace garlandgeometry
