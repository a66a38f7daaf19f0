import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A glass surface behind a control: a faint translucent fill, an optional
// tint, and a 1 px rim that fades from the top-left to the bottom-right
// corner. The rim takes no clicks; what lies on top gets them.
Item {
    id: root
    property real radius: Theme.radiusCard
    property color tint: "transparent"
    property real borderOpacity: 0.16

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Qt.rgba(1, 1, 1, 0.045)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.tint
    }
    Shape {
        anchors.fill: parent
        visible: root.borderOpacity > 0 && width > 2 && height > 2
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, root.borderOpacity) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, root.borderOpacity * 0.2) }
            }
            PathSvg {
                path: Theme.ringPath(root.width, root.height, root.radius, 1)
            }
        }
    }
}
