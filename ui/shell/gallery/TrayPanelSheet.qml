import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// The tray panel as its popup shows it.
Rectangle {
    id: sheet
    width: 308
    height: 400
    color: Theme.ink

    TrayPanelModel { id: model; ticking: true; Component.onCompleted: panelShown() }
    TrayPanelContent {
        x: 16
        y: 16
        width: sheet.width - 32
        model: model
    }
}
