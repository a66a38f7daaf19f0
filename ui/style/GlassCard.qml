import QtQuick
import Quorvanel.Style

// A padded, full-width glass panel around a group of controls; its content
// keeps to the leading edge.
Item {
    id: root
    default property alias content: holder.data
    property real padding: 22

    implicitWidth: parent ? parent.width : holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    GlassSurface {
        anchors.fill: parent
        radius: Theme.radiusCard
        tint: Theme.alpha(Theme.midnight, 0.2)
        borderOpacity: 0.16
    }
    Item {
        id: holder
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding
    }
}
