import QtQuick
import Quorvanel.Style

// "active now" on an item that is running at this moment. It keeps its own
// size and never wraps, however narrow its place.
Rectangle {
    id: root
    implicitWidth: 7 + row.implicitWidth + 8
    implicitHeight: 3 + row.implicitHeight + 3
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.glassFill
    border.width: 1
    border.color: Theme.glassFillRaised

    Row {
        id: row
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: Theme.radiusTiny
            color: Qt.rgba(0.35, 0.86, 0.49, 1)
        }
        KitText {
            text: "active now"
            color: Theme.textOnSky
            size: Theme.fontCaption
            weight: Font.DemiBold
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
}
