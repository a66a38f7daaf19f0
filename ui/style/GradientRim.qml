import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A rounded outline `thickness` wide whose colour runs from `startColor` to
// `endColor` (through `middleColor` half-way, when one is given): top-left to
// bottom-right, or top to bottom when `vertical`.
// It takes no pointer input.
Shape {
    id: root
    property real radius: Theme.radiusCard
    property real thickness: 1
    property bool vertical: false
    property color startColor: Theme.textOnSky
    property color endColor: "transparent"
    property var middleColor: undefined

    visible: width > 2 * thickness && height > 2 * thickness && (startColor.a > 0 || endColor.a > 0)
    // Multisampled on the GPU. The software renderer draws the outline
    // smooth by itself, and would draw a layer's picture again for every
    // frame of its window, whatever changed.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4
    ShapePath {
        strokeWidth: 0
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0; y1: 0
            x2: root.vertical ? 0 : root.width; y2: root.height
            GradientStop { position: 0; color: root.startColor }
            GradientStop {
                position: root.middleColor === undefined ? 0 : 0.5
                color: root.middleColor === undefined ? root.startColor : root.middleColor
            }
            GradientStop { position: 1; color: root.endColor }
        }
        PathSvg { path: Theme.ringPath(root.width, root.height, root.radius, root.thickness) }
    }
}
