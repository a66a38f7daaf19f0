import QtQuick
import Quorvanel.Style

// One installed app in the first-apps grid; the whole rounded cell toggles it.
Rectangle {
    id: root
    property string appId
    property string name
    property bool picked: false
    signal clicked()

    radius: 12
    color: picked ? Theme.alpha(Theme.accent, 0.14) : Qt.rgba(1, 1, 1, hover.hovered ? 0.07 : 0.04)
    border.width: 1
    border.color: picked ? Theme.alpha(Theme.accent, 0.45) : Qt.rgba(1, 1, 1, 0.06)

    Image {
        id: icon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 24; height: 24
        source: "image://appicon/" + encodeURIComponent(root.appId)
        sourceSize: Qt.size(48, 48)
        asynchronous: true
        smooth: true
    }
    OnbText {
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: mark.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        size: 13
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
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.clicked() }
}
