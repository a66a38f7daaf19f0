import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// The night backdrop behind every screen of the window, with the soft glow
// of accent and blue from the middle of the top edge.
Rectangle {
    id: sky
    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.hex("161B44") }
        GradientStop { position: 0.55; color: Theme.hex("0F1230") }
        GradientStop { position: 1.0; color: Theme.ink }
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: sky.width / 2
                centerY: 0
                centerRadius: 340
                focalX: centerX
                focalY: 0
                focalRadius: 12
                GradientStop { position: 0.0; color: Theme.alpha(Theme.accent, 0.11) }
                GradientStop { position: 0.45; color: Theme.alpha(Theme.hex("434EB8"), 0.16) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            startX: 0
            startY: 0
            PathLine { x: sky.width; y: 0 }
            PathLine { x: sky.width; y: sky.height }
            PathLine { x: 0; y: sky.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
