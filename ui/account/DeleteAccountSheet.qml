import QtQuick
import Quorvanel.Style
import Quorvanel.Settings
import Quorvanel.Account

// The delete-account sheet. `closed` asks the owner to take it away (Cancel,
// or first thing after a deletion); the view model then signs out through
// `appState`.
AccountSheet {
    id: root
    property QtObject appState
    property DeleteAccountViewModel model: DeleteAccountViewModel { appState: root.appState }
    signal closed()

    eyebrow: "DELETE ACCOUNT"
    eyebrowColor: Theme.alert
    title: "This can't be undone"
    description: model.description
    error: model.error
    confirmTitle: "Delete permanently"
    confirmFill: Theme.alert
    confirmText: Theme.textOnSky
    confirmEnabled: model.canDelete
    busy: model.deleting
    onCancel: root.closed()
    onConfirm: model.deleteAccount()

    Connections {
        target: root.model
        function onDone() { root.closed() }
    }

    RevealableField {
        objectName: "confirmField"
        title: "Type DELETE to confirm"
        isSecure: false
        text: root.model.confirmText
        onEdited: (t) => root.model.confirmText = t
    }
    RevealableField {
        objectName: "passwordField"
        visible: root.model.needsPassword
        title: "Current password"
        text: root.model.currentPassword
        onEdited: (t) => root.model.currentPassword = t
    }
}
