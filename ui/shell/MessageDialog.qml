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
        KitText {
            text: dialog.heading
            color: Theme.textOnSky
            size: Theme.fontTitle3
            weight: Font.Bold
        }
        KitText {
            objectName: "messageText"
            width: parent.width
            text: dialog.message
            color: Theme.textOnSkySecondary
            size: Theme.fontBody
            weight: Font.Normal
            wrapMode: Text.WordWrap
        }
        SheetActionButton {
            anchors.right: parent.right
            width: 100
            implicitHeight: 36
            text: "OK"
            onClicked: dialog.close()
        }
    }
}
