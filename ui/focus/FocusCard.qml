import QtQuick
import Quorvanel.Style

// A glass panel the width of the tab around a column of content.
Item {
    id: root
    default property alias content: column.data
    property real padding: 18
    property real spacing: 0
    property real radius: Theme.radiusCard
    property color tint: Theme.alpha(Theme.midnight, 0.45)
    property real borderOpacity: 0.13
    // The moving light round the edge of the card that shows what blocks now.
    property bool shimmer: false
    // An outline over the glass that runs from `outlineStart` at the top
    // left to `outlineEnd` at the bottom right; none while both are clear.
    property color outlineStart: "transparent"
    property color outlineEnd: "transparent"
    Behavior on outlineStart { ColorAnimation { duration: Theme.reduceMotion ? 0 : 350; easing.type: Easing.InOutQuad } }
    Behavior on outlineEnd { ColorAnimation { duration: Theme.reduceMotion ? 0 : 350; easing.type: Easing.InOutQuad } }

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 2 * padding
    GlassSurface {
        anchors.fill: parent
        radius: root.radius
        tint: root.tint
        borderOpacity: root.borderOpacity
    }
    GradientRim {
        anchors.fill: parent
        radius: root.radius
        thickness: 1.2
        startColor: root.outlineStart
        endColor: root.outlineEnd
    }
    ShimmerBorder {
        anchors.fill: parent
        visible: root.shimmer
        cornerRadius: root.radius
        Accessible.ignored: true
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: root.spacing
    }
}
