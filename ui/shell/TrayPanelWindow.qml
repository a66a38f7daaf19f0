import QtQuick
import QtQuick.Window
import Quorvanel.Style
import Quorvanel.Shell

// The tray panel, a frameless popup next to the tray's house. It closes
// when the user clicks elsewhere.
Window {
    id: panel
    objectName: "trayPanel"
    property QtObject shell
    property QtObject appState
    property QtObject gate
    property alias model: model
    width: 308
    height: content.implicitHeight + 32
    flags: Qt.Popup | Qt.FramelessWindowHint
    color: Theme.ink

    onVisibleChanged: if (visible) model.panelShown()

    TrayPanelModel {
        id: model
        appState: panel.appState
        ticking: panel.visible
        passcodeRequired: panel.gate ? panel.gate.passcodeEnabled : false
        onMainWindowRequested: { panel.close(); if (panel.shell) panel.shell.focusMainWindow() }
    }

    TrayPanelContent {
        id: content
        x: 16
        y: 16
        width: panel.width - 32
        model: model
        onQuitRequested: if (panel.shell) panel.shell.quit()
    }
}
