import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// The mark at the end of a choice: a filled disc with a tick when chosen, a
// faint ring when not, or the lock picture for a choice that cannot change.
// It only draws; the row or card around it is the check box a screen reader
// hears.
Item {
    id: root
    property bool checked: false
    property bool locked: false
    property real size: 18
    property color fillColor: Theme.accent
    property color tickColor: Theme.navy
    property color ringColor: Theme.alpha(Theme.textOnSky, 0.22)
    property real ringWidth: 1.5

    width: size
    height: size
    Accessible.ignored: true

    Image {
        objectName: "lockMark"
        visible: root.locked
        anchors.fill: parent
        source: visible ? Theme.image("ScreenLock3D") : ""
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Rectangle {
        visible: !root.locked
        anchors.fill: parent
        radius: width / 2
        color: root.checked ? root.fillColor : "transparent"
        border.width: root.checked ? 0 : root.ringWidth
        border.color: root.ringColor
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Shape {
        anchors.fill: parent
        visible: root.checked && !root.locked
        ShapePath {
            strokeColor: root.tickColor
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
