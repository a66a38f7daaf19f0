/*
 * Maps pointer positions to segments and drives the lens spring between them. configure() supplies
 * the geometry and selection; press, drag and release then set the spring's targets, and its moved
 * signal leads to lensChanged. During a drag the selected index stays put while the hovered one
 * changes, and release() makes them equal again. A single-shot timer ends the lift of a tap pulse.
 * With reduce motion the handlers write the spring's values directly or snap it instead of
 * starting its timer.
 */
#include "GlassSegmentModel.h"

#include <algorithm>
#include <cmath>

GlassSegmentModel::GlassSegmentModel(QObject* parent)
    : QObject(parent)
{
    connect(&m_spring, &GlassSpring::moved, this, [this] {
        // The highlighted label follows the lens, not the pointer.
        if (m_spring.dragging)
            setIndices(m_selectedIndex, segmentIndex(m_spring.current));
        emit lensChanged();
    });
    m_tapRelease.setSingleShot(true);
    m_tapRelease.setInterval(170);
    connect(&m_tapRelease, &QTimer::timeout, this, [this] {
        if (m_spring.dragging)
            return;
        m_spring.targetElevation = 0;
        m_spring.animate(m_reduceMotion);
    });
}

qreal GlassSegmentModel::segmentWidth() const
{
    const int n = m_segmentCount >= 2 ? m_segmentCount : 1;
    // Takes 4 points off each end of the bar: 320 points and three segments give 104 each. The
    // minimum of 1 keeps the division in segmentIndex() valid.
    return std::max((m_barWidth - 8) / n, 1.0);
}

qreal GlassSegmentModel::segmentCenterX(int index) const
{
    const int i = std::clamp(index, 0, std::max(m_segmentCount - 1, 0));
    // With the default sizes, index 1 lies at 10 + 4 + 1.5 * 104 = 170.
    return bleedX() + 4 + (i + 0.5) * segmentWidth();
}

int GlassSegmentModel::segmentIndex(qreal x) const
{
    const double i = std::floor((x - bleedX() - 4) / segmentWidth());
    return int(std::clamp(i, 0.0, double(std::max(m_segmentCount - 1, 0))));
}

bool GlassSegmentModel::lensShown() const
{
    // configure() stores an index outside the range unchanged, which hides the lens here although
    // segmentCenterX() still clamps its position.
    return m_spring.dragging || (m_selectedIndex >= 0 && m_selectedIndex < m_segmentCount);
}

qreal GlassSegmentModel::elevation() const { return std::clamp(m_spring.elevation, 0.0, 1.0); }

qreal GlassSegmentModel::lensHalfWidth() const
{
    // Unclamped elevation: the overshoot of a pulse shows as a bigger drop.
    return (1 + 0.11 * m_spring.elevation) * segmentWidth() / 2 * (1 + m_spring.stretch);
}

qreal GlassSegmentModel::lensHalfHeight() const
{
    // Stretch flattens the lens by a quarter of the share it widens it: 0.18 gives 18% more width
    // and 4.5% less height.
    return (1 + 0.34 * m_spring.elevation) * std::max(m_barHeight - 8, 22.0) / 2 * (1 - 0.25 * m_spring.stretch);
}

void GlassSegmentModel::setIndices(int selected, int hovered)
{
    if (selected == m_selectedIndex && hovered == m_hoveredIndex)
        return;
    m_selectedIndex = selected;
    m_hoveredIndex = hovered;
    emit selectionChanged();
}

qreal GlassSegmentModel::clampedToSegments(qreal x) const
{
    return std::clamp(x, segmentCenterX(0), segmentCenterX(m_segmentCount - 1));
}

void GlassSegmentModel::configure(int count, int selectedIndex, qreal barWidth, qreal barHeight, bool reduceMotion)
{
    const int segments = std::max(count, 1);
    const qreal width = std::max(barWidth, 1.0), height = std::max(barHeight, 1.0);
    const bool layout = segments != m_segmentCount || width != m_barWidth || height != m_barHeight;
    m_segmentCount = segments;
    m_barWidth = width;
    m_barHeight = height;
    m_reduceMotion = reduceMotion;
    if (layout)
        emit layoutChanged();
    const qreal c = segmentCenterX(selectedIndex);
    if (!m_initialized) {
        m_initialized = true;
        m_spring.current = m_spring.target = c;
        setIndices(selectedIndex, selectedIndex);
        emit lensChanged();
    } else if (selectedIndex != m_selectedIndex && !m_spring.dragging) {
        setIndices(selectedIndex, selectedIndex);
        m_spring.target = c;
        if (reduceMotion) {
            m_spring.current = c;
            emit lensChanged();
        } else {
            pulseTap();
            m_spring.start();
        }
    } else if (layout && !m_spring.dragging) {
        // A resized bar keeps the lens on its segment.
        m_spring.current = m_spring.target = segmentCenterX(m_selectedIndex);
        emit lensChanged();
    }
}

void GlassSegmentModel::press(qreal x)
{
    // Otherwise the end of an earlier tap pulse could still be pending when this press lifts the
    // lens.
    m_tapRelease.stop();
    // Read before dragging is set, because dragging alone makes lensShown() true.
    const bool appears = !lensShown();
    m_spring.dragging = true;
    m_pressStart = m_spring.now();
    m_spring.target = clampedToSegments(x);
    // A lens that was not there comes up under the pointer.
    if (appears)
        m_spring.current = m_spring.target;
    m_spring.targetElevation = 1;
    setIndices(m_selectedIndex, segmentIndex(x));
    // Sent even if the indices did not change, since dragging and lensShown are announced by the
    // same signal.
    emit selectionChanged();
    if (m_reduceMotion) {
        m_spring.current = m_spring.target;
        m_spring.elevation = 1;
        emit lensChanged();
    } else {
        m_spring.start();
    }
}

void GlassSegmentModel::drag(qreal x)
{
    if (!m_spring.dragging)
        return;
    m_spring.target = clampedToSegments(x);
    m_spring.targetElevation = 1;
    setIndices(m_selectedIndex, segmentIndex(x));
    if (m_reduceMotion) {
        m_spring.current = m_spring.target;
        emit lensChanged();
    } else {
        m_spring.start();
    }
}

void GlassSegmentModel::release(qreal x)
{
    if (!m_spring.dragging)
        return;
    m_spring.dragging = false;
    const int i = segmentIndex(x);
    // Kept for the tap test below, as setIndices() overwrites the selection.
    const int old = m_selectedIndex;
    setIndices(i, i);
    emit selectionChanged();
    m_spring.target = segmentCenterX(i);
    // Measured before commitIndex, so time spent in the owner's handler does not count towards the
    // press.
    const double held = m_spring.now() - m_pressStart;
    emit commitIndex(i);
    if (m_reduceMotion) {
        m_spring.targetElevation = 0;
        m_spring.snap();
        return;
    }
    // Only a press shorter than 0.18 s that changes the segment pulses; otherwise the lens starts
    // to sink at once.
    if (held < 0.18 && i != old)
        pulseTap();
    else
        m_spring.targetElevation = 0;
    m_spring.start();
}

// Sets a raised target and restarts the 170 ms countdown to the drop. It does not start the
// spring, so callers do that themselves.
void GlassSegmentModel::pulseTap()
{
    m_tapRelease.stop();
    m_spring.targetElevation = 0.95;
    m_tapRelease.start();
}
