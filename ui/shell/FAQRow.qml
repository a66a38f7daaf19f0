import QtQuick
import Quorvanel.Style

// One question of the help sheet; a click on its line opens or closes it.
Rectangle {
    id: row
    property string question
    property string answer
    property bool isOpen: false
    signal toggle()

    implicitHeight: content.implicitHeight + 28
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.04)
    border.color: Qt.rgba(1, 1, 1, 0.08)
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }

    Column {
        id: content
        x: 14
        y: 14
        width: row.width - 28
        Item {
            width: parent.width
            height: questionText.implicitHeight
            Text {
                id: questionText
                width: parent.width - 22
                text: row.question
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
            Image {
                id: chevron
                anchors.right: parent.right
                y: 3
                width: 14
                height: 14
                source: Theme.image("symbol-chevron-down")
                sourceSize: Qt.size(28, 28)
                opacity: 0.62
                smooth: true
                rotation: row.isOpen ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
            }
            KitButton {
                objectName: "faqToggle"
                anchors.fill: parent
                focusRadius: 4
                text: row.question
                onClicked: row.toggle()
            }
        }
        Text {
            width: parent.width
            visible: row.isOpen
            topPadding: 8
            text: row.answer
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
        }
    }
}
