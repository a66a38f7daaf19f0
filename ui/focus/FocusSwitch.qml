import QtQuick
import Quorvanel.Style

// The page's switch. It shows `checked` and only asks for a change; the
// owner's model decides, so a refused change leaves it where it was.
Item {
    id: root
    property bool checked: false
    signal toggleRequested(bool on)

    implicitWidth: 46
    implicitHeight: 26
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.checked ? Theme.peach : Theme.alpha("white", 0.14)
        border.color: Theme.alpha("white", root.checked ? 0 : 0.18)
        Behavior on color { enabled: !Theme.reduceMotion; ColorAnimation { duration: 160 } }
    }
    Rectangle {
        width: root.height - 6; height: width; radius: width / 2
        y: 3
        x: root.checked ? root.width - width - 3 : 3
        color: root.checked ? Theme.navy : "white"
        Behavior on x { enabled: !Theme.reduceMotion; NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggleRequested(!root.checked)
    }
}
