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
        radius: Theme.radiusTiny
        color: row.entry.iconSource ? "transparent" : Theme.glassFillRaised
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
                KitText {
                    id: name
                    horizontalAlignment: Text.AlignHCenter
                    text: row.entry.name || ""
                    size: Theme.fontBody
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
                    color: Theme.glassFillRaised
                    KitText {
                        id: badge
                        horizontalAlignment: Text.AlignHCenter
                        anchors.centerIn: parent
                        text: "BLOCKED"
                        size: Theme.fontBadge
                        font.letterSpacing: 1
                        color: Theme.textMuted
                    }
                }
            }
            KitText {
                horizontalAlignment: Text.AlignHCenter
                anchors.right: parent.right
                text: row.entry.timeText || ""
                size: Theme.fontBody
                color: Theme.textSecondary
            }
        }
        Rectangle {
            width: parent.width
            height: 3
            radius: height / 2
            color: Theme.glassFill
            Rectangle {
                objectName: "usageBar"
                width: parent.width * (row.entry.ratio || 0)
                height: parent.height
                radius: height / 2
                color: row.entry.isBlocked ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.5)
            }
        }
    }
}
