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
        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            color: Theme.textOnSky
            size: Theme.fontTitle1
            weight: Font.Bold
        }
        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.note
            color: Theme.textOnSkyMuted
            size: Theme.fontCallout
            weight: Font.Normal
        }
    }
}
