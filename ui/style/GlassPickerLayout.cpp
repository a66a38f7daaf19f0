/*
 * Calculates the popover's heights, scroll offset and left edge from the arguments alone, keeping
 * no state.
 */
#include "GlassPickerLayout.h"

#include <algorithm>

qreal GlassPickerLayout::listHeight(int optionCount, qreal rowHeight)
{
    return std::max(optionCount, 1) * rowHeight + 2 * kListPad;
}

bool GlassPickerLayout::scrolls(int optionCount) { return optionCount > kMaxUnscrolledRows; }

qreal GlassPickerLayout::viewportHeight(int optionCount, qreal rowHeight)
{
    return scrolls(optionCount) ? kScrollHeight : listHeight(optionCount, rowHeight);
}

qreal GlassPickerLayout::scrollOffset(int optionCount, int selectedIndex, qreal rowHeight)
{
    if (!scrolls(optionCount) || selectedIndex < 0 || selectedIndex >= optionCount)
        return 0;
    // Same row centre as in GlassListModel, whose padding is also 6. For row 10 of 20 at height 34
    // it is 363, so the offset is 363 - 146 = 217, within a maximum of 400.
    const qreal rowCentre = kListPad + (selectedIndex + 0.5) * rowHeight;
    const qreal maxOffset = std::max(listHeight(optionCount, rowHeight) - kScrollHeight, 0.0);
    return std::clamp(rowCentre - kScrollHeight / 2, 0.0, maxOffset);
}

qreal GlassPickerLayout::popoverX(qreal triggerX, qreal triggerWidth, qreal popoverWidth, qreal windowWidth)
{
    const qreal centred = triggerX + (triggerWidth - popoverWidth) / 2;
    const qreal margin = 8;
    // The inner max keeps the clamp's bounds in order; a popover too wide for the window starts at
    // the margin.
    return std::clamp(centred, margin, std::max(margin, windowWidth - popoverWidth - margin));
}
