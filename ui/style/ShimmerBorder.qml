import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A 1.4 px border whose colours travel once around every 9 seconds; with
// reduce motion it stands still at 35 degrees.
Shape {
    id: root
    property real cornerRadius: Theme.radiusCard
    property real angle: 0
    // False holds the colours at `angle` (the gallery shows set instants).
    property bool animated: true
    readonly property real shownAngle: Theme.reduceMotion ? 35 : angle

    // Smoothed by multisampling on the graphics card; the software
    // renderer smooths the outline itself, and a layer there would be
    // drawn again on every frame of the window.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4
    ShapePath {
        strokeWidth: 0
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: ConicalGradient {
            centerX: root.width / 2
            centerY: root.height / 2
            angle: -root.shownAngle
            GradientStop { position: 0.0; color: Theme.alpha(Theme.accent, 0.65) }
            GradientStop { position: 0.25; color: Theme.alpha(Theme.accent, 0.14) }
            GradientStop { position: 0.5; color: Theme.alpha(Theme.hex("7B85E8"), 0.35) }
            GradientStop { position: 0.75; color: Theme.alpha(Theme.accent, 0.12) }
            GradientStop { position: 1.0; color: Theme.alpha(Theme.accent, 0.65) }
        }
        PathSvg { path: Theme.ringPath(root.width, root.height, root.cornerRadius, 1.4) }
    }
    NumberAnimation on angle {
        from: 0
        to: 360
        duration: 9000
        loops: Animation.Infinite
        running: root.animated && !Theme.reduceMotion && DrawingGate.allowed
    }
}
