import QtQuick
import Quorvanel.Style
import Quorvanel.Settings
import Quorvanel.Account

// The change-e-mail sheet. `closed` asks the owner to take it away: after
// Cancel or once the link is sent.
AccountSheet {
    id: root
    property ChangeEmailViewModel model: ChangeEmailViewModel {}
    signal closed()

    eyebrow: "CHANGE EMAIL"
    title: "Update your email"
    description: "We'll send a verification link to the new address. For your security, enter your current password to confirm it's really you."
    error: model.error
    confirmTitle: "Update"
    confirmEnabled: model.canUpdate
    busy: model.working
    onCancel: root.closed()
    onConfirm: model.update()

    Connections {
        target: root.model
        function onDone() { root.closed() }
    }

    RevealableField {
        objectName: "newEmailField"
        title: "New email"
        isSecure: false
        text: root.model.newEmail
        onEdited: (t) => root.model.newEmail = t
    }
    RevealableField {
        objectName: "passwordField"
        title: "Current password"
        text: root.model.currentPassword
        onEdited: (t) => root.model.currentPassword = t
    }
}
