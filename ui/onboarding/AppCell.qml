import QtQuick
import Quorvanel.Style

// One installed app in the first-apps grid; the whole rounded cell toggles it.
ChoiceButton {
    id: root
    property string appId
    property string name
    property bool picked: false

    text: name
    checked: picked
    focusRadius: 12
    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusRow
        color: root.picked ? Theme.alpha(Theme.accent, 0.14) : Theme.alpha(Theme.textOnSky, root.hovered ? 0.07 : 0.04)
        border.width: 1
        border.color: root.picked ? Theme.alpha(Theme.accent, 0.45) : Theme.glassFill
    }

    Image {
        id: icon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 24; height: 24
        source: "image://appicon/" + encodeURIComponent(root.appId)
        sourceSize: Qt.size(48, 48)
        asynchronous: true
        smooth: true
        Accessible.ignored: true
    }
    KitText {
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: mark.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        size: Theme.fontBody
        weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    CheckMark {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 16
        checked: root.picked
    }
}
