import QtQuick
import QtQuick.Window

// The tray panel, a frameless popup next to the tray's house. It closes
// when the user clicks elsewhere.
Window {
    id: panel
    objectName: "trayPanel"
    property QtObject shell
    property QtObject appState
    width: 308
    height: content.implicitHeight + 32
    flags: Qt.Popup | Qt.FramelessWindowHint
    color: "#0F1230"

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
    Column {
        id: content
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 12
        Text {
            text: "Quorvanel"
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        SheetButton {
            objectName: "panelOpenWindow"
            width: parent.width
            implicitHeight: 38
            text: "Open Quorvanel"
            onClicked: { panel.close(); panel.shell.focusMainWindow() }
        }
        SheetButton {
            objectName: "panelQuit"
            width: parent.width
            implicitHeight: 38
            text: "Quit"
            onClicked: panel.shell.quit()
        }
    }
}
