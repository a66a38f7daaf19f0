import QtQuick
import Quorvanel.Style

// The About window's content: the icon, the name, the version and the build,
// and OK (`accepted`).
Item {
    id: view
    property QtObject shell
    signal accepted()

    Column {
        anchors.centerIn: parent
        spacing: 8
        Image {
            objectName: "aboutIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "image://programicon/about"
            sourceSize: Qt.size(72, 72)
        }
        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.shell ? view.shell.applicationName : "Quorvanel"
            color: Theme.textOnSky
            size: Theme.fontHeading
            weight: Font.Bold
        }
        KitText {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.shell ? "Version " + view.shell.version + " (build " + view.shell.buildNumber + ")" : ""
            color: Theme.alpha(Theme.textOnSky, 0.62)
            size: Theme.fontBody
            weight: Font.Normal
        }
        Item { width: 1; height: 8 }
        SheetActionButton {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            implicitHeight: 36
            text: "OK"
            onClicked: view.accepted()
        }
    }
}
