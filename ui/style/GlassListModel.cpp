/*
 * Turns pointer events and the owner's settings into targets for one spring, whose position and
 * elevation give the lens its place and size. configure() has to come first, as it supplies the
 * row count and height that the row geometry rests on. Pointer handlers set a target and call
 * animate(); each spring step then comes back as lensChanged. The hovering and dragging flags
 * decide which events may move the lens.
 */
#include "GlassListModel.h"

#include <algorithm>
#include <cmath>

GlassListModel::GlassListModel(QObject* parent)
    : QObject(parent)
{
    m_spring.current = m_spring.target = rowCenterY(0);
    connect(&m_spring, &GlassSpring::moved, this, &GlassListModel::lensChanged);
}

void GlassListModel::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit layoutChanged();
    emit lensChanged();
}

qreal GlassListModel::rowCenterY(int index) const
{
    // Out-of-range indices take the nearest row, so -1 gives the first. With rows of 34, index 2
    // lies at 2.5 * 34 + 6 = 91.
    return (std::clamp(index, 0, std::max(m_rowCount - 1, 0)) + 0.5) * m_rowHeight + padY();
}

int GlassListModel::rowIndex(qreal y) const
{
    const double i = std::floor((y - padY()) / std::max(m_rowHeight, 1.0));
    // Clamped while still a double, so a far-off y cannot overflow the conversion to int.
    return int(std::clamp(i, 0.0, double(std::max(m_rowCount - 1, 0))));
}

qreal GlassListModel::elevation() const { return std::clamp(m_spring.elevation, 0.0, 1.0); }

qreal GlassListModel::lensHalfWidth() const { return (1 + 0.025 * elevation()) * (m_width - 2 * padX()) / 2; }

qreal GlassListModel::lensHalfHeight() const
{
    // Speed makes the lens up to 14% taller, a limit reached at 168 points per second.
    const double v = std::min(std::abs(m_spring.velocity) / 1200.0, 0.14);
    return (1 + v) * 0.48 * m_rowHeight * (1 + 0.18 * elevation());
}

void GlassListModel::configure(int count, int selectedIndex, qreal rowHeight, bool reduceMotion)
{
    const int rows = std::max(count, 1);
    const bool layout = rows != m_rowCount || rowHeight != m_rowHeight;
    m_rowCount = rows;
    m_rowHeight = rowHeight;
    m_reduceMotion = reduceMotion;
    if (layout)
        emit layoutChanged();
    // Needs the new row count and height, so it comes after they are stored.
    const qreal c = rowCenterY(selectedIndex);
    if (!m_initialized) {
        m_initialized = true;
        m_selectedIndex = selectedIndex;
        m_spring.current = m_spring.target = c;
        emit selectionChanged();
        emit lensChanged();
    } else if (selectedIndex != m_selectedIndex && !m_spring.dragging && !m_hovering) {
        // While the pointer is inside, an outside change of the selection
        // does not move the lens out from under it.
        m_selectedIndex = selectedIndex;
        m_spring.target = c;
        emit selectionChanged();
        m_spring.animate(m_reduceMotion);
    } else {
        emit lensChanged();
    }
}

void GlassListModel::hoverEnter(qreal y)
{
    if (!m_hovering) {
        m_hovering = true;
        // The hovering property has no signal of its own and is announced through this one.
        emit selectionChanged();
    }
    m_spring.target = rowCenterY(rowIndex(y));
    m_spring.targetElevation = 0.88;
    m_spring.animate(m_reduceMotion);
}

void GlassListModel::hoverMove(qreal y)
{
    if (m_spring.dragging)
        return;
    hoverEnter(y);
}

void GlassListModel::hoverExit()
{
    if (m_spring.dragging)
        return;
    m_hovering = false;
    emit selectionChanged();
    m_spring.target = rowCenterY(m_selectedIndex);
    m_spring.targetElevation = 0;
    m_spring.animate(m_reduceMotion);
}

void GlassListModel::follow(qreal y)
{
    // Stops the lens at the centres of the end rows: 23 and 91 for three rows of 34.
    m_spring.target = std::clamp(y, rowCenterY(0), rowCenterY(m_rowCount - 1));
    m_spring.targetElevation = 1;
    m_spring.animate(m_reduceMotion);
}

void GlassListModel::press(qreal y)
{
    // Set before follow(), so that the spring's steps use the stiffer drag constants.
    m_spring.dragging = true;
    emit selectionChanged();
    follow(y);
}

void GlassListModel::drag(qreal y)
{
    if (m_spring.dragging)
        follow(y);
}

void GlassListModel::release(qreal y)
{
    if (!m_spring.dragging)
        return;
    m_spring.dragging = false;
    const int i = rowIndex(y);
    m_selectedIndex = i;
    emit selectionChanged();
    m_spring.target = rowCenterY(i);
    m_spring.targetElevation = 0;
    m_spring.animate(m_reduceMotion);
    // Emitted last, so an owner that calls configure() in response finds the drag over and the new
    // index already stored.
    emit commitIndex(i);
}
