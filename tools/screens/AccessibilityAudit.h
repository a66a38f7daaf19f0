#pragma once

#include <QStringList>

class QQuickWindow;

// What a screen reader would miss in a window: every control it can reach
// (button, check box, radio, tab, text field, slider, combo box, menu or list
// item) has a role, a name and, where a click does something, a default
// action; a check box, radio or tab says whether it is chosen, and nothing
// says it is checked without being checkable; a disabled control says so; a
// text field can be edited through assistive technology; a field that hides
// what was typed is a password field and no node reads its text out; every
// item in the Tab chain is such a control. Accessibility must be on before the
// window's items are made, as under a screen reader.
namespace accessibilityaudit {

struct Result {
    int controls = 0;
    // One line a fault: the control's role, name and place, and what it lacks.
    QStringList problems;
};

Result audit(QQuickWindow& window);

} // namespace accessibilityaudit
