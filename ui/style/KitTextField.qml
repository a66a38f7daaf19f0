import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// The text field every screen types into: a template field with no frame of
// its own (the screens draw theirs) and the focus ring. `placeholderText` is
// what assistive technology names it; the screens still draw their own
// placeholder where they want one.
T.TextField {
    id: root
    property real focusRadius: Theme.radiusChip
    // The frame the screen draws around the text (its box or row): the ring
    // lines it from inside, clear of the text and of any clip around it.
    property Item frame: null

    padding: 0
    leftPadding: 0
    rightPadding: 0
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(contentWidth, 40)
    implicitHeight: contentHeight
    color: Theme.textPrimary
    selectionColor: Theme.alpha(Theme.accent, 0.45)
    selectedTextColor: Theme.textOnSky
    selectByMouse: true
    font.family: Theme.fontFamily
    Accessible.name: placeholderText
    background: Item {
        id: ringHost
        FocusRing {
            parent: root.frame ? root.frame : ringHost
            control: root
            cornerRadius: root.frame && root.frame.radius !== undefined ? root.frame.radius : root.focusRadius
            inside: !!root.frame
            insideMargin: root.frame && root.frame.border !== undefined ? root.frame.border.width : 0
        }
    }
}
