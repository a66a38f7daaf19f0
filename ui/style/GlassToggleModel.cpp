/*
 * Converts presses and drags into thumb targets and a requested value, and reconciles them with
 * what the owner applies. release() asks through requestSet but leaves m_isOn alone; apply() is
 * what stores it. The spring supplies the thumb's position, lift and speed, from which its size
 * and onMix are derived. A single-shot timer lets a tapped thumb sink after 160 ms.
 */
#include "GlassToggleModel.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

GlassToggleModel::GlassToggleModel(QObject* parent)
    : QObject(parent)
{
    m_spring.current = m_spring.target = kOffX;
    connect(&m_spring, &GlassSpring::moved, this, &GlassToggleModel::lensChanged);
    m_tapRelease.setSingleShot(true);
    m_tapRelease.setInterval(160);
    connect(&m_tapRelease, &QTimer::timeout, this, [this] {
        if (m_spring.dragging)
            return;
        m_spring.targetElevation = 0;
        // Aims at the stored value, so a tap whose request was not applied returns to its old end.
        m_spring.target = m_isOn ? kOnX : kOffX;
        m_spring.animate(m_reduceMotion);
    });
}

qreal GlassToggleModel::elevation() const { return std::clamp(m_spring.elevation, 0.0, 1.0); }

qreal GlassToggleModel::thumbHalfWidth() const
{
    const double s = std::min(std::abs(m_spring.velocity) / 900.0, 0.14);
    // At rest this is 13.5, which puts the off position at 8 + 3 + 13.5 = 24.5; full lift gives
    // 19.3.
    return (1 + s) * (13.5 + 5.8 * elevation());
}

qreal GlassToggleModel::thumbHalfHeight() const
{
    const double s = std::min(std::abs(m_spring.velocity) / 900.0, 0.14);
    return (1 - 0.22 * s) * (12 + 5.2 * elevation());
}

qreal GlassToggleModel::onMix() const { return std::clamp((m_spring.current - kOffX) / (kOnX - kOffX), 0.0, 1.0); }

void GlassToggleModel::apply(bool isOn, bool enabled, bool reduceMotion)
{
    // Compared before the members are overwritten.
    const bool stateDiffers = m_enabled != enabled || m_isOn != isOn;
    m_enabled = enabled;
    m_reduceMotion = reduceMotion;
    const qreal end = isOn ? kOnX : kOffX;
    if (!m_initialized) {
        m_initialized = true;
        m_isOn = isOn;
        m_spring.current = m_spring.target = end;
        emit lensChanged();
    } else if (!m_spring.dragging && (isOn != m_isOn || std::abs(m_spring.target - end) > 0.5)) {
        m_isOn = isOn;
        m_spring.target = end;
        if (reduceMotion) {
            m_spring.current = end;
            emit lensChanged();
        } else {
            m_spring.start();
        }
    }
    if (stateDiffers)
        emit stateChanged();
}

void GlassToggleModel::press(qreal x, qreal y)
{
    if (!m_enabled)
        return;
    m_tapRelease.stop();
    m_spring.dragging = true;
    m_downPoint = QPointF(x, y);
    m_spring.targetElevation = 1;
    emit stateChanged();
    if (m_reduceMotion) {
        m_spring.elevation = 1;
        emit lensChanged();
    } else {
        m_spring.start();
    }
}

void GlassToggleModel::drag(qreal x, qreal y)
{
    if (!m_spring.dragging || !m_enabled)
        return;
    // Small wobbles of a tap leave the thumb where it is.
    if (QLineF(m_downPoint, QPointF(x, y)).length() <= 2.5)
        return;
    m_spring.target = std::clamp(x, kOffX, kOnX);
    if (m_reduceMotion) {
        m_spring.current = m_spring.target;
        emit lensChanged();
    } else {
        m_spring.start();
    }
}

void GlassToggleModel::release(qreal x, qreal y)
{
    if (!m_spring.dragging)
        return;
    m_spring.dragging = false;
    emit stateChanged();
    const bool tap = QLineF(m_downPoint, QPointF(x, y)).length() < 5;
    // A tap flips the value wherever it lands; a longer move picks the side of the middle where it
    // ends.
    const bool value = tap ? !m_isOn : x >= kMiddleX;
    // Set before the request, so an apply() made inside the handler can see the target and correct
    // it.
    m_spring.target = value ? kOnX : kOffX;
    emit requestSet(value);
    if (m_reduceMotion) {
        m_spring.targetElevation = 0;
        // Reads m_isOn after the request, so the snap lands on whatever the owner applied during
        // it.
        m_spring.target = m_isOn ? kOnX : kOffX;
        m_spring.snap();
        return;
    }
    if (tap) {
        // Above the spring's 0.5 threshold, so the lift constants apply until the timer lowers the
        // target.
        m_spring.targetElevation = 0.96;
        m_tapRelease.start();
    } else {
        m_spring.targetElevation = 0;
    }
    m_spring.start();
}
