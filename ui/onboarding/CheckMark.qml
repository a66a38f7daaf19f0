import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// The chosen mark of a card: an accent disc with a navy tick, or a faint ring.
Item {
    id: root
    property bool checked: false
    property real size: 18
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.checked ? Theme.accent : "transparent"
        border.width: root.checked ? 0 : 1.5
        border.color: Qt.rgba(1, 1, 1, 0.22)
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Shape {
        anchors.fill: parent
        visible: root.checked
        ShapePath {
            strokeColor: Theme.navy
            strokeWidth: Math.max(1.6, root.size * 0.11)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: root.size * 0.28; startY: root.size * 0.52
            PathLine { x: root.size * 0.44; y: root.size * 0.67 }
            PathLine { x: root.size * 0.73; y: root.size * 0.36 }
        }
    }
}
