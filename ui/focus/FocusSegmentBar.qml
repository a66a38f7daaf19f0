import QtQuick
import Quorvanel.Style

// A segmented bar on glass: one segment per label, the chosen one lit.
Item {
    id: root
    property var labels: []
    property var icons: []
    property var badges: []
    property var badgeColors: []
    property int currentIndex: 0
    property real fontSize: 13
    signal selected(int index)

    implicitHeight: 42
    GlassSurface {
        anchors.fill: parent
        radius: height / 2
        tint: Theme.alpha(Theme.hex("181E42"), 0.55)
        borderOpacity: 0.16
    }
    Rectangle {
        visible: root.currentIndex >= 0 && root.labels.length > 0
        width: (root.width - 8) / Math.max(1, root.labels.length)
        height: root.height - 8
        x: 4 + root.currentIndex * width
        y: 4
        radius: height / 2
        color: Theme.alpha("white", 0.14)
        border.color: Theme.alpha("white", 0.2)
        Behavior on x { enabled: !Theme.reduceMotion; SpringAnimation { spring: 4; damping: 0.4 } }
    }
    Row {
        x: 4; y: 4
        Repeater {
            model: root.labels
            Item {
                objectName: "segment" + index
                width: (root.width - 8) / Math.max(1, root.labels.length)
                height: root.height - 8
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    FocusIcon {
                        visible: name !== ""
                        name: root.icons[index] || ""
                        size: 19
                        opacity: index === root.currentIndex ? 1 : 0.78
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    FocusText {
                        text: modelData
                        size: root.fontSize
                        weight: index === root.currentIndex ? Font.Bold : Font.DemiBold
                        color: index === root.currentIndex ? "white" : Theme.alpha("white", 0.68)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        visible: !!root.badges[index]
                        width: 6; height: 6; radius: 3
                        color: root.badgeColors[index] || Theme.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.selected(index)
                }
            }
        }
    }
}
