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
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.shell ? view.shell.applicationName : "Quorvanel"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Text {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.shell ? "Version " + view.shell.version + " (build " + view.shell.buildNumber + ")" : ""
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item { width: 1; height: 8 }
        SheetButton {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            implicitHeight: 36
            text: "OK"
            onClicked: view.accepted()
        }
    }
}
