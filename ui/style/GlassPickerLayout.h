#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Sizes of the option picker popover: the glass list shows up to nine rows
// at full height; more scroll in a window of fixed height that opens
// centred on the selected row.
class GlassPickerLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr int kMaxUnscrolledRows = 9;
    static constexpr qreal kScrollHeight = 292;
    static constexpr qreal kListPad = 6;

    using QObject::QObject;

    // The list's own height: rows (at least one) plus its padding.
    Q_INVOKABLE static qreal listHeight(int optionCount, qreal rowHeight);
    Q_INVOKABLE static bool scrolls(int optionCount);
    // The height the list takes in the popover.
    Q_INVOKABLE static qreal viewportHeight(int optionCount, qreal rowHeight);
    // Scroll offset that centres the selected row, within the scroll range.
    Q_INVOKABLE static qreal scrollOffset(int optionCount, int selectedIndex, qreal rowHeight);
    // Left edge of a popover centred under its trigger, kept inside the window.
    Q_INVOKABLE static qreal popoverX(qreal triggerX, qreal triggerWidth, qreal popoverWidth, qreal windowWidth);
};
