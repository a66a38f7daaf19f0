import QtQuick
import QtQuick.Window
import Quorvanel.Style
import Quorvanel.Shell

// The tray panel, a frameless window next to the tray's house. It closes
// when the user clicks elsewhere or presses Escape, and the main window, if
// shown, has the keyboard again. A tool window rather than a popup: screen
// readers list a popup window's controls nowhere.
Window {
    id: panel
    objectName: "trayPanel"
    property QtObject shell
    property QtObject appState
    property QtObject gate
    property alias model: model
    width: 308
    height: content.implicitHeight + 32
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: Theme.ink
    title: "Quorvanel panel"

    onVisibleChanged: if (visible) model.panelShown()
    onActiveChanged: if (!active && visible) close()
    Shortcut {
        sequence: "Escape"
        onActivated: {
            panel.close()
            if (panel.shell)
                panel.shell.returnFocusToMainWindow()
        }
    }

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
