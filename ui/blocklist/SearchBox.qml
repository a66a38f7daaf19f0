import QtQuick
import Quorvanel.Style

// A search field: the magnifying glass, the text and its prompt.
Rectangle {
    id: root
    property alias text: input.text
    property string prompt: "Search apps"
    property real hPadding: 14
    property real vPadding: 10
    property real fontSize: Theme.fontBody
    property bool showSymbol: true
    property Item leading: null
    signal accepted()
    implicitHeight: input.implicitHeight + 2 * vPadding
    radius: Theme.radiusChip
    color: Theme.glassFill
    border.color: Theme.glassFillRaised
    border.width: 1
    Symbol {
        id: glass
        visible: root.showSymbol
        name: "magnifying-glass"
        size: 14
        opacity: 0.45
        x: root.hPadding
        anchors.verticalCenter: parent.verticalCenter
    }
    KitTextField {
        id: input
        frame: root
        objectName: root.objectName + "Input"
        placeholderText: root.prompt
        anchors.left: root.showSymbol ? glass.right : parent.left
        anchors.leftMargin: root.showSymbol ? 8 : root.hPadding
        anchors.right: parent.right
        anchors.rightMargin: root.hPadding
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: root.fontSize
        selectByMouse: true
        clip: true
        onAccepted: root.accepted()
        KitText {
            weight: Font.Normal
            visible: input.text === ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.prompt
            size: root.fontSize
            color: Theme.textMuted
            Accessible.ignored: true
        }
    }
}
