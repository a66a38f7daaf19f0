import QtQuick
import Quorvanel.Style

// A small capsule sized to its words: the Details, Edit and Choose apps
// buttons of a card. A leading picture goes in as a child, with `leftPadding`
// making room for it.
FilledButton {
    id: root
    property color textColor: Theme.accent
    property real fontSize: Theme.fontFootnote
    property real hPadding: 12
    property real vPadding: 6

    implicitWidth: label.implicitWidth + 2 * hPadding + leftPadding
    implicitHeight: label.implicitHeight + 2 * vPadding
    radius: height / 2
    color: Theme.alpha(Theme.accent, 0.12)
    KitText {
        id: label
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: root.leftPadding / 2
        text: root.text
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
        // The button's own name already says these words.
        Accessible.ignored: true
    }
}
