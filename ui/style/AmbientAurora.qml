import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A glow from the top middle: while active an accent light that swells and
// fades every 5.5 seconds, otherwise a cool blue one. Still with reduce motion.
Shape {
    id: root
    property bool isActive: false
    // Rounds the glow's corners to those of the card it lights.
    property real radius: 0
    // 0 at rest, 1 at the fullest swell.
    property real breath: 0

    readonly property color firstColor: Theme.mix(Theme.alpha(Theme.hex("5C69D4"), 0.1),
                                                  Theme.alpha(Theme.accent, 0.09 + 0.07 * breath), activeFade)
    readonly property color secondColor: Theme.alpha(Theme.hex("2B3278"), 0.06 + 0.06 * activeFade)
    // Turning active fades over 0.6 s.
    property real activeFade: isActive ? 1 : 0
    Behavior on activeFade { NumberAnimation { duration: 600; easing.type: Easing.InOutQuad } }

    ShapePath {
        strokeWidth: 0
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: root.width / 2; centerY: 0
            focalX: centerX; focalY: 0
            centerRadius: 360; focalRadius: 10
            GradientStop { position: 0.0; color: root.firstColor }
            GradientStop { position: 0.5; color: root.secondColor }
            GradientStop { position: 1.0; color: "transparent" }
        }
        PathSvg {
            path: {
                const w = root.width, h = root.height
                const r = Math.max(0, Math.min(root.radius, w / 2, h / 2))
                return "M " + r + " 0 H " + (w - r) + " A " + r + " " + r + " 0 0 1 " + w + " " + r
                    + " V " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                    + " H " + r + " A " + r + " " + r + " 0 0 1 0 " + (h - r)
                    + " V " + r + " A " + r + " " + r + " 0 0 1 " + r + " 0 Z"
            }
        }
    }
    SequentialAnimation on breath {
        running: !Theme.reduceMotion && DrawingGate.allowed && root.isActive
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 5500; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 5500; easing.type: Easing.InOutQuad }
    }
}
