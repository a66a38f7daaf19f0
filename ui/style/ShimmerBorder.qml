import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A 1.4 px border whose colours travel once around every 9 seconds; with
// reduce motion it stands still at 35 degrees.
Item {
    id: root
    property real cornerRadius: Theme.radiusCard
    property real angle: 0
    // False holds the colours at `angle` (the gallery shows set instants).
    property bool animated: true
    readonly property real shownAngle: Theme.reduceMotion ? 35 : angle
    readonly property var colors: [Theme.alpha(Theme.accent, 0.65), Theme.alpha(Theme.accent, 0.14),
        Theme.alpha(Theme.hex("7B85E8"), 0.35), Theme.alpha(Theme.accent, 0.12), Theme.alpha(Theme.accent, 0.65)]
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    // Once round every 9 s in steps on the decorations' clock (a few degrees
    // each): an animation of its own asked the window for a frame at every
    // refresh of the display, and on the software renderer each of those
    // painted the whole card under the ring again.
    FrameClock {
        running: root.animated && root.visible && !Theme.reduceMotion && DrawingGate.allowed
        onTicked: root.angle = (Date.now() % 9000) / 9000 * 360
    }

    // The software renderer repaints all that a changed picture covers, with
    // what lies under and over it: there the ring is four pictures along its
    // edges (the top and bottom with their corners), so a step of the light
    // repaints the edges, not the card inside them.
    Repeater {
        model: root.software ? 4 : 0
        // 0 and 1 the top and the bottom, as deep as the corners; 2 and 3 the
        // left and the right side between them, as wide as the ring and its
        // smoothed edge.
        RimPicture {
            readonly property bool across: index < 2
            readonly property real reach: Math.min(Math.max(root.cornerRadius, 1.4) + 1, root.height / 2)
            x: index === 3 ? root.width - 3 : 0
            y: index === 0 ? 0 : (index === 1 ? root.height - reach : reach)
            width: across ? root.width : 3
            height: across ? reach : Math.max(0, root.height - 2 * reach)
            visible: width > 0 && height > 0
            ringRect: Qt.rect(-x, -y, root.width, root.height)
            radius: root.cornerRadius
            thickness: 1.4
            conicalColors: root.colors
            conicalAngle: -root.shownAngle
        }
    }

    // Smoothed by multisampling on the graphics card.
    Loader {
        anchors.fill: parent
        active: !root.software
        sourceComponent: Shape {
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeWidth: 0
                strokeColor: "transparent"
                fillRule: ShapePath.OddEvenFill
                fillGradient: ConicalGradient {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    angle: -root.shownAngle
                    GradientStop { position: 0.0; color: root.colors[0] }
                    GradientStop { position: 0.25; color: root.colors[1] }
                    GradientStop { position: 0.5; color: root.colors[2] }
                    GradientStop { position: 0.75; color: root.colors[3] }
                    GradientStop { position: 1.0; color: root.colors[4] }
                }
                PathSvg { path: Theme.ringPath(root.width, root.height, root.cornerRadius, 1.4) }
            }
        }
    }
}
