import QtQuick
import Quorvanel.Style

// A named illustration fitted into a square; while that art is missing, a
// tinted tile with a short mark of the same meaning stands in.
Item {
    id: root
    property string name
    property string fallbackMark: "•"
    property real size: 42
    width: size
    height: size

    Image {
        id: art
        anchors.fill: parent
        source: root.name !== "" ? Theme.image(root.name) : ""
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
    Rectangle {
        visible: art.status === Image.Error
        anchors.fill: parent
        radius: root.size * 0.28
        color: Theme.alpha(Theme.accent, 0.18)
        border.color: Theme.alpha(Theme.accent, 0.4)
        KitText {
            anchors.centerIn: parent
            text: root.fallbackMark
            size: root.size * 0.42
            weight: Font.Bold
            color: Theme.accent
        }
    }
}
