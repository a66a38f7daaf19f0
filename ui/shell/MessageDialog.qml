import QtQuick
import Quorvanel.Style
import QtQuick.Window

// A short message with one button, such as where updates come from.
Window {
    id: dialog
    objectName: "messageDialog"
    property string heading
    property string message
    title: heading
    width: 420
    height: column.implicitHeight + 56
    flags: Qt.Dialog
    color: Theme.ink

    Column {
        id: column
        x: 28
        y: 28
        width: dialog.width - 56
        spacing: 12
        Text {
            text: dialog.heading
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Text {
            objectName: "messageText"
            width: parent.width
            text: dialog.message
            color: Qt.rgba(1, 1, 1, 0.7)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        SheetButton {
            anchors.right: parent.right
            width: 100
            implicitHeight: 36
            text: "OK"
            onClicked: dialog.close()
        }
    }
}
