import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// The several-line counterpart of KitTextField: no frame of its own, the
// focus ring, and `placeholderText` as its accessible name. Tab leaves it
// rather than typing a tab.
T.TextArea {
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
    color: Theme.textPrimary
    selectionColor: Theme.alpha(Theme.accent, 0.45)
    selectedTextColor: Theme.textOnSky
    selectByMouse: true
    font.family: Theme.fontFamily
    Accessible.name: placeholderText
    Keys.onTabPressed: (event) => { event.accepted = true; nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason) }
    Keys.onBacktabPressed: (event) => { event.accepted = true; nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason) }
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
