import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// The green disc with an ink check mark that says website blocking is on.
Rectangle {
    width: 64; height: 64; radius: width / 2
    color: Theme.mint
    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: Theme.ink
            strokeWidth: 4.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 21; startY: 33
            PathLine { x: 28.5; y: 40.5 }
            PathLine { x: 43; y: 25 }
        }
    }
}
