/*
 * Computes the shapes of a snow crest for one moment from the button's size and the time, keeping
 * no changing state between calls. frame() first turns each zone's place in its cycle into crest
 * and lip amounts and running slides, then adds the shake's slides and the flakes, the two crest
 * lines, the glints, and last the falling pieces through addSlide(). The order matters: the lines
 * read the amounts, and the glints read the finished top line. ridgeBand() stands apart and turns
 * a line into an outline to fill.
 */
#include "SnowCrestGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snowcrestgeometry {

namespace {

    constexpr double pi = std::numbers::pi;

    double frac(double v) { return v - std::floor(v); }

    // Adds up to three chunks and seven puffs for one slide. Each piece starts after its own delay
    // and is skipped outside its run, so a progress of 0 or 1 adds nothing.
    void addSlide(Frame& f, const AvalancheZone& z, double p, double w, double h, double t)
    {
        const double m = kSideMargin, T = kTopMargin;
        const double left = m + 4.5, span = std::max(w - 9, 1.0);
        const double x0 = left + span * z.centerS, y0 = edgeY(x0, w, h) + 3;
        // The table's side signs are -1 and 1 at the corners, where snow is pushed out before it
        // drops, and -0.22 and 0.22 between them, where it falls almost straight.
        const bool corner = std::abs(z.sideSign) > 0.5;
        struct ChunkSpec {
            double delay, rx, ry, shift, drop;
        };
        const ChunkSpec specs[] = { { 0, 7.2, 4.8, 0, h + 56 }, { 0.06, 5.0, 3.6, 5.5 * z.sideSign, h + 46 },
            { 0.12, 3.5, 2.7, -4 * z.sideSign, h + 38 } };
        for (int k = 0; k < 3; ++k) {
            const ChunkSpec& c = specs[k];
            // Stretches the time left after the delay so that late chunks also finish at 1: with a
            // delay of 0.12, p = 0.56 gives 0.44 / 0.88 = 0.5.
            const double a = (p - c.delay) / std::max(1 - c.delay, 0.01);
            if (!(a > 0 && a < 1))
                continue;
            double dx, dy;
            if (corner) {
                // Both branches give dy = 0.42 * h at a = 0.28, so the fall carries on from the
                // height the push reached.
                if (a < 0.28) {
                    const double a1 = a / 0.28;
                    dx = c.shift * a1 + 16.5 * z.sideSign * (1 - (1 - a1) * (1 - a1));
                    dy = 0.42 * h * std::pow(a1, 1.35);
                } else {
                    const double a2 = (a - 0.28) / 0.72;
                    dx = c.shift + z.sideSign * (16.5 + 6 * a2) + 4.2 * std::sin(1.7 * k + 6.5 * a);
                    dy = 0.42 * h + c.drop * std::pow(a2, 1.48);
                }
            } else {
                dx = c.shift + z.sideSign * 14 * a + 3.6 * std::sin(2.1 * k + 5.8 * a);
                dy = (h + 42) * std::pow(a, 1.52);
            }
            // Full strength up to 0.56, then a straight fade to 0: a = 0.78 gives 0.5.
            const double fade = a < 0.56 ? 1.0 : std::max(0.0, 1 - (a - 0.56) / 0.44);
            const QPointF centre(x0 + dx, y0 + dy);
            f.chunks.push_back({ centre, std::max(c.rx * (1 - 0.34 * a), 1.2), std::max(c.ry * (1 - 0.34 * a), 1.0),
                fade, centre.y() < h + T });
        }
        for (int j = 0; j < 7; ++j) {
            const double a = (p - 0.035 * j) / std::max(1 - 0.035 * j, 0.01);
            if (!(a > 0 && a < 1))
                continue;
            const double spread = corner ? 21 : 9;
            const double dx = a * (z.sideSign * spread + 11 * std::sin(2.39996 * j + z.offset)) + 2.5 * std::sin(j + t);
            const double dy = (h + 52 + 10 * (j % 3)) * std::pow(a, 1.28);
            f.puffs.push_back({ QPointF(x0 + dx, y0 + dy), 1.2 + 0.55 * (j % 3), 0.78 * (1 - a) });
        }
    }

} // namespace

// The order is relied on: frame() sends the shake's slides to entries 0 and 1, the left and right
// corners, and both Slide::zone and Frame::amounts use these indexes.
const std::array<AvalancheZone, 4>& zones()
{
    static const std::array<AvalancheZone, 4> table { {
        { 0.085, 0.095, 9.2, 1.4, -1, 4.8, 5 },
        { 0.915, 0.095, 11.4, 6.1, 1, 4.8, 5 },
        { 0.3, 0.08, 13.8, 3.7, -0.22, 3.4, 4.4 },
        { 0.71, 0.078, 15.6, 10.2, 0.22, 3.2, 4.2 },
    } };
    return table;
}

bool fits(double w, double h) { return w > 80 && h > 24; }

double edgeY(double x, double w, double h)
{
    // v is how far x lies into a corner, from 0 where the straight edge ends to 1 at the button's
    // side, and stays -1 between the corners. For h = 40, R is 20, and x = 40 gives v = 0.5 and a
    // result of about 36.7. An x beyond the button clamps to 1 and gives T + R.
    const double m = kSideMargin, T = kTopMargin, R = std::min(h / 2, 28.0);
    double v = -1;
    if (x < m + R)
        v = std::clamp(((m + R) - x) / R, 0.0, 1.0);
    else if (x > m + w - R)
        v = std::clamp((x - (m + w - R)) / R, 0.0, 1.0);
    if (v < 0)
        return T;
    return T + R * (1 - std::sqrt(std::max(1 - v * v, 0.0)));
}

Frame frame(double w, double h, double t, double shakeTimestamp, bool reduceMotion)
{
    Frame f;
    const double m = kSideMargin, T = kTopMargin;
    const double left = m + 4.5, span = std::max(w - 9, 1.0);
    const auto& table = zones();

    for (size_t i = 0; i < table.size(); ++i) {
        const AvalancheZone& z = table[i];
        // Reduced motion holds a fixed, partly built crest; with no slides listed, no chunks or
        // puffs follow either.
        if (reduceMotion) {
            f.amounts[i] = { 0.45, 0 };
            continue;
        }
        const double q = frac((z.offset + t) / z.period);
        // Snow builds for the first 74% of the cycle and slides for the rest. The lip swells only
        // late in the build: u = 0.93 gives 1.05. Both branches meet at a crest of 1 and a lip of
        // 2.1, so the crest does not jump when the slide starts.
        if (q < 0.74) {
            const double u = q / 0.74;
            f.amounts[i] = { std::pow(u, 1.08), u > 0.86 ? 2.1 * (u - 0.86) / 0.14 : 0.0 };
        } else {
            const double p = (q - 0.74) / 0.26;
            // The crest is used up by p = 1 / 4.4, about 0.23, while the slide's pieces go on
            // falling until p is 1.
            const double c = std::max(1 - 4.4 * p, 0.0);
            f.amounts[i] = { c, 2.1 * c };
            f.slides.push_back({ int(i), p });
        }
    }
    if (!reduceMotion) {
        const double d = t - shakeTimestamp;
        // A shake adds slides without touching the amounts, so a corner can have its own slide and
        // the shake's at once.
        if (d >= 0 && d < kShakeSeconds) {
            f.slides.push_back({ 0, d / kShakeSeconds });
            // Runs 8% faster than the left one and is held at 1 once done, where addSlide() adds
            // nothing.
            f.slides.push_back({ 1, std::min(1.08 * d / kShakeSeconds, 1.0) });
        }
        for (int o = 0; o < 8; ++o) {
            const double x
                = left + span * (std::fmod(1.73 * 0.61803398875 * o + 0.08, 0.84) + 0.08) + 4 * std::sin(2.1 * t + o);
            const double phase = frac(0.29 * o + (0.36 + 0.09 * (o % 3)) * t);
            // The fall runs from 2 to 31 and then restarts, ending just above the button's top at
            // 34. Opacity is 0 at both ends of the run, which hides the restart.
            const double y = 2 + (T - 5) * phase;
            const double fadeIn = 4 * phase < 1 ? 4 * phase * 0.58 : 0.58;
            const double opacity = std::max(0.0, 1 - std::max(phase - 0.78, 0.0) / 0.22) * fadeIn;
            f.flakes.push_back({ QPointF(x, y), o % 2 == 0 ? 1.8 : 1.35, opacity });
        }
    }

    const double breathing = reduceMotion ? 1.0 : 0.92 + 0.08 * std::sin(0.28 * t);
    f.top.reserve(77);
    f.bottom.reserve(77);
    for (int i = 0; i <= 76; ++i) {
        const double s = i / 76.0, x = left + span * s;
        // Tapers both lines to the button's edge at the ends, where they meet. max() is needed
        // because pow() of a slightly negative sine with a fractional exponent is NaN.
        const double envelope = std::pow(std::max(std::sin(pi * s), 0.0), 0.56);
        const double r1 = 0.56 + 0.23 * std::sin(3 * pi * s + 0.42) + 0.14 * std::cos(5 * pi * s - 0.75)
            + 0.09 * std::sin(8 * pi * s + 1.15);
        // The waves alone can dip to about a tenth, so the floor of 24% keeps some snow along the
        // whole edge.
        const double crestHeight = std::max(7.6 * r1, 7.6 * 0.24);
        const double r0 = 0.52 + 0.28 * std::sin(6 * pi * s + 0.9) + 0.2 * std::cos(11 * pi * s - 0.35);
        const double lipDepth = std::max(4.8 * r0, 4.8 * 0.18);
        double up = 0, down = 0;
        for (size_t z = 0; z < table.size(); ++z) {
            // A bell curve: 1 at the zone's centre and about 0.37 one widthS away, so neighbouring
            // zones blend.
            const double g = std::exp(-std::pow((s - table[z].centerS) / table[z].widthS, 2));
            up += f.amounts[z].crest * table[z].maxExtraCrest * g;
            down += g * (table[z].maxExtraLip * f.amounts[z].crest + f.amounts[z].lip);
        }
        const double e = edgeY(x, w, h);
        f.top.emplace_back(x, e - envelope * (up + crestHeight * breathing));
        f.bottom.emplace_back(x, e + envelope * (down + lipDepth * breathing));
    }

    for (int j = 0; j < 7; ++j) {
        // The seven glints sit at fixed points from index 8 to 67 and ride up and down with the
        // crest.
        const int index = std::clamp(int(std::floor((0.13 * j + 0.11) * 76)), 4, 76);
        const double opacity
            = reduceMotion ? 0.6375 : 0.85 * (0.35 + 0.65 * std::max(std::sin(1.9 * j + 2.9 * t), 0.0));
        f.glints.push_back({ f.top[size_t(index)] + QPointF(0, 1.6), 1.35, opacity });
    }
    for (const Slide& s : f.slides)
        addSlide(f, table[size_t(s.zone)], s.progress, w, h, t);
    return f;
}

std::vector<QPointF> ridgeBand(const std::vector<QPointF>& line, double width)
{
    const size_t n = line.size();
    if (n < 2)
        return {};
    const double half = width / 2;
    const auto unit = [](QPointF v) {
        const double length = std::hypot(v.x(), v.y());
        // Repeated points have no direction; this fallback avoids dividing by zero.
        return length > 0 ? v / length : QPointF(1, 0);
    };
    const auto normal = [](QPointF d) { return QPointF(-d.y(), d.x()); };
    std::vector<QPointF> side(n);
    for (size_t i = 0; i < n; ++i) {
        const QPointF before = unit(line[i] - line[i > 0 ? i - 1 : 0]);
        const QPointF after = unit(line[i + 1 < n ? i + 1 : i] - line[i]);
        // An end point has only one real segment, so it uses that one's normal twice.
        const QPointF n1 = normal(i > 0 ? before : after), n2 = normal(i + 1 < n ? after : before);
        const QPointF mid = unit(n1 + n2);
        // A mitred corner, held to twice the half width where the line turns
        // sharply; the ridge's corners are shallow, so this is the pen's
        // own outline to within a sliver of a pixel.
        const double cosine = std::max(QPointF::dotProduct(mid, n1), 0.5);
        // At a right-angle turn the cosine is 0.707, which moves the corner out by 1.41 half
        // widths and keeps both segments at full width.
        side[i] = mid * (half / cosine);
    }
    const QPointF startCap = unit(line[1] - line[0]) * half, endCap = unit(line[n - 1] - line[n - 2]) * half;
    std::vector<QPointF> band;
    band.reserve(2 * n);
    for (size_t i = 0; i < n; ++i)
        band.push_back(line[i] + side[i] - (i == 0 ? startCap : QPointF()) + (i + 1 == n ? endCap : QPointF()));
    // Comes back along the other side, so the 2 * n points form one closed outline. The test runs
    // before the decrement, which lets the unsigned index reach 0 and stop.
    for (size_t i = n; i-- > 0;)
        band.push_back(line[i] - side[i] - (i == 0 ? startCap : QPointF()) + (i + 1 == n ? endCap : QPointF()));
    return band;
}

} // namespace snowcrestgeometry
