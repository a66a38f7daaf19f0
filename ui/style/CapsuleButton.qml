import QtQuick
import Quorvanel.Style

// A small capsule sized to its words: the Details, Edit and Choose apps
// buttons of a card. A leading picture goes in as a child, with `leftPadding`
// making room for it; a trailing kit symbol (a chevron) by its name.
FilledButton {
    id: root
    property color textColor: Theme.accent
    property real fontSize: Theme.fontFootnote
    property real hPadding: 12
    property real vPadding: 6
    property string trailingSymbol: ""
    readonly property real trailingRoom: trailingSymbol !== "" ? trailing.width + 5 : 0

    implicitWidth: label.implicitWidth + 2 * hPadding + leftPadding + trailingRoom
    implicitHeight: label.implicitHeight + 2 * vPadding
    radius: height / 2
    color: Theme.alpha(Theme.accent, 0.12)
    KitText {
        id: label
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: (root.leftPadding - root.trailingRoom) / 2
        text: root.text
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
        // The button's own name already says these words.
        Accessible.ignored: true
    }
    Symbol {
        id: trailing
        visible: root.trailingSymbol !== ""
        name: root.trailingSymbol
        size: Math.round(root.fontSize * 0.8)
        color: Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, 1)
        opacity: root.textColor.a
        anchors.left: label.right
        anchors.leftMargin: 5
        anchors.verticalCenter: label.verticalCenter
    }
}
