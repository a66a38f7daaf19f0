import QtQuick
import QtQuick.Shapes
import Quorvanel.Style

// A rounded outline `thickness` wide whose colour runs from `startColor` to
// `endColor` (through `middleColor` half-way, when one is given): top-left to
// bottom-right, or top to bottom when `vertical`.
// It takes no pointer input.
Item {
    id: root
    property real radius: Theme.radiusCard
    property real thickness: 1
    property bool vertical: false
    property color startColor: Theme.textOnSky
    property color endColor: "transparent"
    property var middleColor: undefined

    visible: width > 2 * thickness && height > 2 * thickness && (startColor.a > 0 || endColor.a > 0)
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

    // The software renderer draws a shape again for every frame of its
    // window, whatever changed: there the outline is a picture painted once.
    RimPicture {
        anchors.fill: parent
        visible: root.software
        radius: root.radius
        thickness: root.thickness
        vertical: root.vertical
        startColor: root.startColor
        endColor: root.endColor
        middleColor: root.middleColor
    }

    Loader {
        anchors.fill: parent
        active: !root.software
        sourceComponent: Shape {
            // Multisampled on the GPU.
            layer.enabled: true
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
    }
}
