import QtQuick
import Quorvanel.Style

// The rounded ink panel every sheet and overlay stands on.
Rectangle {
    id: root
    default property alias content: column.data
    property real padding: 28
    property real spacing: 16
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 22
    color: Theme.ink
    border.color: Theme.alpha("white", 0.12)
    MouseArea { anchors.fill: parent } // clicks on the sheet never reach the backdrop
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: root.spacing
    }
}
