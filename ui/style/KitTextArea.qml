import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// The several-line counterpart of KitTextField: no frame of its own, the
// focus ring, and `placeholderText` as its accessible name. Tab leaves it
// rather than typing a tab.
T.TextArea {
    id: root
    property real focusRadius: Theme.radiusChip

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
        FocusRing {
            control: root
            cornerRadius: root.focusRadius
        }
    }
}
