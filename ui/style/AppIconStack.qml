import QtQuick
import Quorvanel.Style

// Overlapping application icons, the first on top, and a "+N" tile for the
// ones left out. `apps` holds desktop ids.
Row {
    id: root
    property var apps: []
    property int maxShown: 4
    property real iconSize: 28
    readonly property int shownCount: Math.min(Math.max(maxShown, 0), apps.length)
    readonly property int overflow: Math.max(0, apps.length - shownCount)

    spacing: -6
    Repeater {
        model: root.apps.slice(0, root.shownCount)
        Item {
            required property int index
            required property string modelData
            width: root.iconSize
            height: root.iconSize
            z: root.shownCount - index
            Rectangle {
                anchors.fill: parent
                radius: 0.28 * root.iconSize
                color: Theme.ink
            }
            Image {
                anchors.fill: parent
                anchors.margins: 1.5
                source: "image://appicon/" + encodeURIComponent(modelData)
                sourceSize: Qt.size(root.iconSize * 2, root.iconSize * 2)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Rectangle {
                anchors.fill: parent
                radius: 0.28 * root.iconSize
                color: "transparent"
                border.color: Theme.ink
                border.width: 1.5
            }
        }
    }
    Rectangle {
        objectName: "overflowTile"
        visible: root.overflow >= 1
        width: root.iconSize
        height: root.iconSize
        radius: 0.28 * root.iconSize
        color: Theme.hex("1C224A")
        border.color: Theme.ink
        border.width: 1.5
        KitText {
            anchors.centerIn: parent
            text: "+" + root.overflow
            color: Theme.alpha(Theme.textOnSky, 0.85)
            weight: Font.Bold
            size: Math.max(10, 0.42 * root.iconSize)
        }
    }
}
