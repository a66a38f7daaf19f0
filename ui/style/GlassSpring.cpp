/*
 * Moves a position and an elevation towards their targets as two damped springs. Owners write the
 * public targets and the dragging flag, then call start() or animate(); the timer calls step()
 * until everything has settled. step() picks its constants anew each time, so a change of dragging
 * or targetElevation takes effect at the next step. snap() ends each run by placing the values
 * exactly on target.
 */
#include "GlassSpring.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

double monotonicSeconds()
{
    // Started once on the first call and shared by all springs that use the default clock.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

GlassSpring::Constants GlassSpring::constants(Kind kind)
{
    switch (kind) {
    case Kind::SegmentBar:
        // The values follow the field order of Constants, so reordering the fields would silently
        // reassign them.
        return { 340, 25, 980, 54, 460, 26, 300, 24, 1.18, 0.08, 0.6 };
    case Kind::Toggle:
        return { 380, 26, 960, 52, 480, 26, 320, 26, 1.15, 0.06, 0.4 };
    case Kind::List:
        return { 460, 31, 980, 54, 420, 28, 420, 28, 1.12, 0.08, 0.5 };
    }
    return constants(Kind::SegmentBar);
}

GlassSpring::GlassSpring(Kind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_constants(constants(kind))
    , m_clock(monotonicSeconds)
{
    // 1/120 s; a precise timer so the steps do not bunch up under load.
    m_timer.setInterval(8);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
}

void GlassSpring::setClock(ClockFunction clock)
{
    m_clock = clock ? std::move(clock) : ClockFunction(monotonicSeconds);
}

void GlassSpring::start()
{
    if (m_timer.isActive())
        return;
    // Without this the first step would count the whole idle time since the last run.
    m_lastTick = m_clock();
    m_timer.start();
}

void GlassSpring::stop() { m_timer.stop(); }

void GlassSpring::animate(bool reduceMotion)
{
    if (reduceMotion)
        snap();
    else
        start();
}

void GlassSpring::snap()
{
    m_timer.stop();
    current = target;
    velocity = 0;
    elevation = targetElevation;
    elevationVelocity = 0;
    stretch = 0;
    skew = 0;
    emit moved();
}

bool GlassSpring::step()
{
    const double now = m_clock();
    double dt = now - m_lastTick;
    m_lastTick = now;
    // A window hidden for seconds must not fling the lens on its return.
    if (!(dt >= 1.0 / 240.0))
        dt = 1.0 / 240.0;
    dt = std::min(dt, 1.0 / 30.0);

    const Constants& c = m_constants;
    const double k = dragging ? c.dragK : c.freeK;
    const double damping = dragging ? c.dragC : c.freeC;
    // Position uses the velocity just updated. A free list lens 34 points from its target gains
    // 460 * 34 / 120 = 130 in a 1/120 s step and moves about 1.1 points.
    velocity += (k * (target - current) - damping * velocity) * dt;
    current += velocity * dt;

    const bool lifting = targetElevation > 0.5;
    const double ek = lifting ? c.liftK : c.dropK;
    const double ec = lifting ? c.liftC : c.dropC;
    elevationVelocity += (ek * (targetElevation - elevation) - ec * elevationVelocity) * dt;
    elevation = std::clamp(elevation + elevationVelocity * dt, 0.0, c.elevationCap);

    if (m_kind == Kind::SegmentBar) {
        const double stretchTarget = std::min(0.2 + elevation, 1.0) * std::min(std::abs(velocity) / 1350.0, 0.18);
        // Closes 15% of the gap per 1/120 s, so the shape trails the speed smoothly.
        stretch += (stretchTarget - stretch) * std::min(18.0 * dt, 1.0);
        const double skewTarget = std::clamp(velocity / 820.0, -0.85, 0.85) * std::min(elevation + 0.15, 1.0);
        skew += (skewTarget - skew) * std::min(16.0 * dt, 1.0);
    }
    emit moved();

    // Never true while dragging, so the timer keeps running under a pointer held still.
    const bool settled = !dragging && std::abs(target - current) < c.positionTolerance
        && std::abs(velocity) < c.velocityTolerance && std::abs(targetElevation - elevation) < 0.004
        && std::abs(elevationVelocity) < 0.02 && (m_kind != Kind::SegmentBar || std::abs(stretch) < 0.002);
    if (!settled)
        return true;
    // Clears what the tolerances left over, and emits moved once more.
    snap();
    return false;
}
