import QtQuick
import Quorvanel.Style

// A soft coloured shadow under a rounded shape, put first inside the shape's
// item: filled layers that widen by equal steps, each as faint as needed for
// `strength` where all overlap, stand in for a blur of `blur` points, so it
// looks the same with or without shaders.
Item {
    id: root
    property color color: Theme.accent
    property real strength: 0.32
    property real blur: 14
    property real offsetY: 4
    property real cornerRadius: 0
    readonly property int layers: 7
    readonly property real layerAlpha: 1 - Math.pow(1 - strength, 1 / layers)

    anchors.fill: parent
    anchors.topMargin: offsetY
    anchors.bottomMargin: -offsetY
    Accessible.ignored: true
    Repeater {
        model: root.layers
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * root.blur / (2 * root.layers)
            anchors.fill: parent
            anchors.margins: -spread
            radius: root.cornerRadius + spread
            color: Theme.alpha(root.color, root.layerAlpha)
        }
    }
}
