import QtQuick
import Quorvanel.Style

// One numbered step: an accent badge and the step's words.
Item {
    id: root
    property string number
    property string text
    width: parent ? parent.width : 400
    implicitHeight: Math.max(44, words.implicitHeight)
    height: implicitHeight
    Rectangle {
        id: badge
        width: 28; height: 28; radius: Theme.radiusButton
        color: Theme.accent
        anchors.verticalCenter: parent.verticalCenter
        KitText {
            wrapMode: Text.Wrap
            anchors.centerIn: parent
            text: root.number
            size: Theme.fontSubhead
            weight: Font.DemiBold
            color: Theme.ink
        }
    }
    KitText {
        wrapMode: Text.Wrap
        id: words
        anchors.left: badge.right; anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        size: Theme.fontHeadline
        weight: Font.Medium
    }
}
