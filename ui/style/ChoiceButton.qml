import QtQuick
import Quorvanel.Style

// A card or tile that is chosen or not: a check box, or a radio button where
// only one of its group can be chosen. The owner holds the choice and hands
// it back in `checked`; a click, Space, Enter or the accessible action only
// asks (`clicked`), so a refused choice stays as it was.
KitButton {
    id: root
    property bool exclusive: false

    checkable: false
    arrowsMoveFocus: true
    accessibleRole: exclusive ? Accessible.RadioButton : Accessible.CheckBox
    accessibleCheckable: true
}
