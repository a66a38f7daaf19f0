import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quorvanel.Style

// What every pressable thing of the screens is built on: a template button
// that draws nothing of its own except the focus ring, so it brings the Tab
// stop, Space and Enter, the accessible role and the press action, and the
// caller draws the look. `text` is the name assistive technology reads, also
// where the picture shows no words.
T.AbstractButton {
    id: root
    property real focusRadius: Theme.radiusButton
    // Arrow keys move to the previous or next control of a row or column of
    // choices (the cards of one question, the segments of a bar).
    property bool arrowsMoveFocus: false
    // Words shown when the pointer rests on a button that has only a symbol.
    property string toolTip: ""
    ToolTip.visible: toolTip !== "" && hovered
    ToolTip.delay: 600
    ToolTip.text: toolTip

    padding: 0
    hoverEnabled: enabled
    focusPolicy: Qt.StrongFocus

    // What assistive technology is told. The template restates its own role
    // when assistive technology first asks; the one given here is put back.
    property int accessibleRole: Accessible.Button
    property string accessibleName: text
    property bool accessibleCheckable: false
    Accessible.role: accessibleRole
    Accessible.onRoleChanged: if (Accessible.role !== accessibleRole) Accessible.role = accessibleRole
    onAccessibleRoleChanged: Accessible.role = accessibleRole
    Accessible.name: accessibleName
    Accessible.checkable: accessibleCheckable
    Accessible.checked: checked

    function activate() {
        if (enabled)
            clicked()
    }
    function moveFocus(forward) {
        let next = nextItemInFocusChain(forward)
        if (next && next.parent === parent)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    // A screen reader's press (or toggle, for a choice) does what a click does.
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onRightPressed: (event) => { event.accepted = arrowsMoveFocus; if (arrowsMoveFocus) moveFocus(true) }
    Keys.onDownPressed: (event) => { event.accepted = arrowsMoveFocus; if (arrowsMoveFocus) moveFocus(true) }
    Keys.onLeftPressed: (event) => { event.accepted = arrowsMoveFocus; if (arrowsMoveFocus) moveFocus(false) }
    Keys.onUpPressed: (event) => { event.accepted = arrowsMoveFocus; if (arrowsMoveFocus) moveFocus(false) }

    // A control its owner makes anew on every toggle (a row or grid of
    // choices rebuilt from its model) hands the keyboard on to the new
    // control of the same name, so Space can be pressed again where it was.
    property Item holder: parent
    Component.onDestruction: {
        if (!activeFocus || objectName === "" || !holder)
            return
        // Those around it that may outlive it (a delegate goes with it).
        const around = []
        for (let up = holder; up && around.length < 4; up = up.parent)
            around.push(up)
        const name = objectName
        const reason = visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason
        // It may linger until it is deleted: not the one to find.
        objectName = ""
        const find = (item, depth) => {
            const children = item ? item.children : []
            for (let i = 0; children && i < children.length; ++i) {
                const child = children[i]
                if (child.objectName === name && child.visible && child.enabled && child.activeFocusOnTab)
                    return child
                const found = depth > 0 ? find(child, depth - 1) : null
                if (found)
                    return found
            }
            return null
        }
        Qt.callLater(() => {
            for (const up of around) {
                try {
                    const next = find(up, 3)
                    if (next) {
                        next.forceActiveFocus(reason)
                        return
                    }
                } catch (gone) {
                    // Went with the control.
                }
            }
        })
    }

    HoverHandler {
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }
    FocusRing {
        control: root
        cornerRadius: root.focusRadius
    }
}
