import QtQuick
import Quorvanel.Style

// A glass panel the width of the tab around a column of content.
Item {
    id: root
    default property alias content: column.data
    property real padding: 18
    property real spacing: 0
    property real radius: 22
    property color tint: Theme.alpha(Theme.hex("14193A"), 0.45)
    property real borderOpacity: 0.13

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 2 * padding
    GlassSurface {
        anchors.fill: parent
        radius: root.radius
        tint: root.tint
        borderOpacity: root.borderOpacity
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: root.spacing
    }
}
