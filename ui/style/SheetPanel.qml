import QtQuick
import Quorvanel.Style

// The rounded ink panel a sheet or alert stands on: its content in a column
// inside `padding`. Clicks on the panel stay on it and never reach the
// backdrop beneath.
Rectangle {
    id: root
    default property alias content: column.data
    property real padding: 28
    property real spacing: 16
    // The resting aurora from the top edge, behind the content.
    property bool aurora: false
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 2 * padding
    radius: Theme.radiusCard
    color: Theme.ink
    border.color: Theme.glassStroke
    MouseArea { anchors.fill: parent }
    AmbientAurora {
        visible: root.aurora
        anchors.fill: parent
        radius: root.radius
        isActive: false
    }
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: root.spacing
    }
}
