import QtQuick
import Quorvanel.Style

// Overlapping app tiles for the first apps, then "+N" for the others.
Row {
    id: root
    property var apps: []
    property int maxShown: 5
    property real iconSize: 22
    spacing: -6
    Repeater {
        model: root.apps.slice(0, root.maxShown)
        Rectangle {
            width: root.iconSize; height: root.iconSize
            radius: root.iconSize * 0.28
            color: Qt.hsla((modelData.name.charCodeAt(0) * 37 % 360) / 360, 0.45, 0.42, 1)
            border.color: Theme.ink
            border.width: 1.5
            FocusText {
                anchors.centerIn: parent
                text: modelData.name.charAt(0).toUpperCase()
                size: root.iconSize * 0.48
                weight: Font.Bold
            }
        }
    }
    Rectangle {
        visible: root.apps.length > root.maxShown
        width: root.iconSize; height: root.iconSize
        radius: root.iconSize * 0.28
        color: Theme.hex("1C224A")
        border.color: Theme.ink
        FocusText {
            anchors.centerIn: parent
            text: "+" + (root.apps.length - root.maxShown)
            size: Math.max(10, root.iconSize * 0.42)
            weight: Font.Bold
        }
    }
}
