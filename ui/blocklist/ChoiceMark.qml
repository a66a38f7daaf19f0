import QtQuick
import Quorvanel.Style

// The mark at a row's end: the lock picture, a filled check or an empty ring.
Item {
    id: root
    property bool chosen: false
    property bool locked: false
    property color chosenColor: "white"
    property color ringColor: Theme.textMuted
    property real size: 18
    width: size
    height: size
    Image {
        objectName: "lockMark"
        visible: root.locked
        anchors.fill: parent
        source: Theme.image("ScreenLock3D")
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Rectangle {
        visible: !root.locked
        anchors.fill: parent
        anchors.margins: 1
        radius: width / 2
        color: root.chosen ? root.chosenColor : "transparent"
        border.color: root.chosen ? root.chosenColor : root.ringColor
        border.width: 1.6
        Text {
            visible: root.chosen
            anchors.centerIn: parent
            text: "✓"
            color: Theme.ink
            font.pixelSize: root.size * 0.62
            font.bold: true
        }
    }
}
