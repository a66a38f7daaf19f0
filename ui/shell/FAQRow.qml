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
    radius: Theme.radiusRow
    color: Theme.alpha(Theme.textOnSky, 0.04)
    border.color: Theme.glassFillRaised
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
            KitText {
                id: questionText
                width: parent.width - 22
                text: row.question
                color: Theme.textOnSky
                size: Theme.fontBody
                weight: Font.Normal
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
                focusRadius: Theme.radiusTiny
                text: row.question
                onClicked: row.toggle()
            }
        }
        KitText {
            width: parent.width
            visible: row.isOpen
            topPadding: 8
            text: row.answer
            color: Theme.alpha(Theme.textOnSky, 0.62)
            size: Theme.fontFootnote
            weight: Font.Medium
            wrapMode: Text.WordWrap
        }
    }
}
