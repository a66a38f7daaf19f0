import QtQuick
import Quorvanel.Style

// One of today's most-used applications: icon, name, "BLOCKED" when it is in
// the blocklist, its time and a bar of its share of the longest.
Item {
    id: row
    property var entry: ({})
    height: 30

    Rectangle {
        id: iconBox
        width: 22; height: 22
        anchors.verticalCenter: parent.verticalCenter
        radius: 4
        color: row.entry.iconSource ? "transparent" : Qt.rgba(1, 1, 1, 0.08)
        Image {
            anchors.fill: parent
            visible: !!row.entry.iconSource
            source: row.entry.iconSource || ""
            sourceSize: Qt.size(44, 44)
        }
    }
    Column {
        anchors.left: iconBox.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Item {
            width: parent.width
            height: name.implicitHeight
            Row {
                spacing: 6
                HomeText {
                    id: name
                    text: row.entry.name || ""
                    size: 13
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "blockedBadge"
                    visible: !!row.entry.isBlocked
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 10
                    height: badge.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.08)
                    HomeText {
                        id: badge
                        anchors.centerIn: parent
                        text: "BLOCKED"
                        size: 8
                        font.letterSpacing: 1
                        color: Theme.textMuted
                    }
                }
            }
            HomeText {
                anchors.right: parent.right
                text: row.entry.timeText || ""
                size: 13
                color: Theme.textSecondary
            }
        }
        Rectangle {
            width: parent.width
            height: 3
            radius: 1.5
            color: Qt.rgba(1, 1, 1, 0.06)
            Rectangle {
                objectName: "usageBar"
                width: parent.width * (row.entry.ratio || 0)
                height: parent.height
                radius: 1.5
                color: row.entry.isBlocked ? "white" : Qt.rgba(1, 1, 1, 0.5)
            }
        }
    }
}
