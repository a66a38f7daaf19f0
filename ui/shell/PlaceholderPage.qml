import QtQuick
import Quorvanel.Style

// Stands in for a page whose screen is not built yet.
Item {
    id: page
    property string title
    property string note: "This page is on its way."

    Column {
        anchors.centerIn: parent
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.note
            color: Qt.rgba(1, 1, 1, 0.55)
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
}
