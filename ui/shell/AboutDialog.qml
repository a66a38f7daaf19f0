import QtQuick
import Quorvanel.Style
import QtQuick.Window

// About Quorvanel: the name, the version and the build.
Window {
    id: dialog
    objectName: "aboutDialog"
    property QtObject shell
    title: "About Quorvanel"
    width: 340
    height: 260
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    color: Theme.ink

    Column {
        anchors.centerIn: parent
        spacing: 8
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "image://appicon/about"
            sourceSize: Qt.size(72, 72)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.shell ? dialog.shell.applicationName : "Quorvanel"
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Text {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.shell ? "Version " + dialog.shell.version + " (build " + dialog.shell.buildNumber + ")" : ""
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
            onClicked: dialog.close()
        }
    }
}
