import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// The window's night: ink, a soft blue and peach light near the top, and the
// faint twinkling stars. Takes no pointer input.
Item {
    id: root

    Rectangle {
        anchors.fill: parent
        color: Theme.ink
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 0
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: root.width * 0.5; centerY: root.height * 0.18
                focalX: centerX; focalY: centerY
                centerRadius: 560; focalRadius: 20
                GradientStop { position: 0.0; color: Theme.alpha(Theme.hex("2B3582"), 0.22) }
                GradientStop { position: 0.5; color: Theme.alpha(Theme.accent, 0.06) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }
    // Hides the glow's 8-bit steps, which would show as rings.
    SkyGrain {
        objectName: "skyGrain"
        anchors.fill: parent
    }
    NightSkyStars {
        objectName: "nightSkyStars"
        anchors.fill: parent
    }
}
