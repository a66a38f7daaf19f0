/*
 * Works out the garland's shape for a window width and each bulb's brightness at a given time.
 * segments() yields the wires as quadratic curves, bulbs() spaces bulbs along them, and each
 * bulb's colourIndex picks an entry of bulbColours(). Only the palette is kept between calls.
 */
#include "GarlandGeometry.h"

#include "StyleColors.h"

#include <cmath>

namespace garlandgeometry {

const std::array<BulbColours, 5>& bulbColours()
{
    using stylecolors::colorFromHex;
    static const std::array<BulbColours, 5> colours { {
        { colorFromHex(QStringLiteral("FF4757")), colorFromHex(QStringLiteral("FFD6DB")),
            colorFromHex(QStringLiteral("FF2E43")) },
        { colorFromHex(QStringLiteral("FFC845")), colorFromHex(QStringLiteral("FFF6CC")),
            colorFromHex(QStringLiteral("FFA800")) },
        { colorFromHex(QStringLiteral("2ED573")), colorFromHex(QStringLiteral("D4FFE6")),
            colorFromHex(QStringLiteral("14B85A")) },
        { colorFromHex(QStringLiteral("54B8FF")), colorFromHex(QStringLiteral("E0F3FF")),
            colorFromHex(QStringLiteral("249CFF")) },
        { colorFromHex(QStringLiteral("FFD97D")), colorFromHex(QStringLiteral("FFF9E6")),
            colorFromHex(QStringLiteral("FFBE3D")) },
    } };
    return colours;
}

std::vector<WireSegment> segments(double w)
{
    std::vector<WireSegment> result;
    if (w <= kMinimumWidth)
        return result;
    struct Raw {
        QPointF from, to;
        double sag;
    };
    const Raw raw[] = { { { -4, 4 }, { 0.3 * w, 8 }, 20 }, { { 0.3 * w, 8 }, { 0.7 * w, 8 }, 12 },
        { { 0.7 * w, 8 }, { w + 4, 4 }, 20 } };
    for (const Raw& r : raw) {
        if (r.to.x() - r.from.x() <= 50)
            continue;
        // At mid-span a quadratic curve gets only halfway to its control point, hence nearly twice
        // the sag: the middle wire's control at y 31.4 makes it dip 11.7 below its ends.
        const QPointF control((r.from.x() + r.to.x()) / 2, 1.95 * r.sag + std::max(r.from.y(), r.to.y()));
        result.push_back({ r.from, control, r.to });
    }
    return result;
}

int bulbCount(double length)
{
    const int n = int(std::lround(length / 46));
    return n < 5 ? 4 : n;
}

std::vector<Bulb> bulbs(double width)
{
    std::vector<Bulb> result;
    int running = 0;
    int segmentNumber = 0;
    for (const WireSegment& s : segments(width)) {
        const int n = bulbCount(s.to.x() - s.from.x());
        for (int k = 0; k < n; ++k) {
            // The half step keeps bulbs off the joints: four bulbs sit at 0.125, 0.375, 0.625 and
            // 0.875.
            const double u = (k + 0.5) / n, v = 1 - u;
            const QPointF pos = v * v * s.from + 2 * u * v * s.control + u * u * s.to;
            const QPointF dir = 2 * v * (s.control - s.from) + 2 * u * (s.to - s.control);
            const double tilt = 0.38 * std::atan2(dir.y(), std::max(dir.x(), 1.0));
            // Adding segmentNumber skips one colour at each joint: at width 1000 bulb 6 ends the
            // first wire with colour 1, and bulb 7 gets (7 + 1) % 5 = 3.
            result.push_back({ pos, tilt, (running + segmentNumber) % 5, running });
            ++running;
        }
        ++segmentNumber;
    }
    return result;
}

// The fractions and the height must match the raw table in segments().
std::array<QPointF, 2> hollyJoints(double width) { return { QPointF(0.3 * width, 8), QPointF(0.7 * width, 8) }; }

double twinkle(int runningNumber, double t, bool reduceMotion)
{
    // Swings between 0.52 and 1, with neighbouring bulbs 1.25 radians apart in phase.
    return reduceMotion ? 0.94 : 0.76 + 0.24 * std::sin(1.25 * (runningNumber + 1) + 2.2 * t);
}

} // namespace garlandgeometry
