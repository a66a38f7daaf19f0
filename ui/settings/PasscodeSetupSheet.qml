import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The sheet that turns the passcode lock on (`enabling`) or off. `closed`
// asks the owner to take the sheet away: after Cancel or a success.
Rectangle {
    id: root

    property bool enabling: true
    property PasscodeSetupViewModel model: PasscodeSetupViewModel { enabling: root.enabling }
    signal closed()

    width: 380
    implicitHeight: content.implicitHeight + 44
    color: Theme.navy

    Connections {
        target: root.model
        function onDone() { root.closed() }
    }

    Column {
        id: content
        x: 22; y: 22
        width: parent.width - 44
        spacing: 16

        Column {
            width: parent.width
            spacing: 4
            KitText {
                text: root.model.caption
                color: Theme.textMuted
                size: Theme.fontCaption
                weight: Font.Medium
                font.letterSpacing: 2
            }
            KitText {
                text: root.model.title
                color: Theme.textPrimary
                size: Theme.fontTitle2
                weight: Font.Black
            }
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.model.description
                color: Theme.textSecondary
                size: Theme.fontFootnote
                weight: Font.Medium
            }
        }

        RevealableField {
            objectName: "pin1"
            visible: root.model.enabling
            title: "New passcode (4 digits)"
            text: root.model.pin1
            onEdited: (t) => root.model.pin1 = t
            onSubmitted: root.model.confirm()
        }
        RevealableField {
            objectName: "pin2"
            visible: root.model.enabling
            title: "Confirm passcode"
            text: root.model.pin2
            onEdited: (t) => root.model.pin2 = t
            onSubmitted: root.model.confirm()
        }
        RevealableField {
            objectName: "oldPin"
            visible: !root.model.enabling
            title: "Current passcode"
            text: root.model.oldPin
            onEdited: (t) => root.model.oldPin = t
            onSubmitted: root.model.confirm()
        }

        KitText {
            objectName: "errorLine"
            visible: root.model.error !== ""
            Accessible.role: Accessible.AlertMessage
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.model.error
            color: Theme.alert
            size: Theme.fontCaption
            weight: Font.Medium
        }

        Row {
            width: parent.width
            spacing: 10
            FilledButton {
                objectName: "cancelButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: Theme.radiusLarge
                color: Theme.glassFill
                KitText {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.textSecondary
                    size: Theme.fontBody
                    weight: Font.Bold
                    Accessible.ignored: true
                }
                onClicked: root.closed()
                text: "Cancel"
            }
            FilledButton {
                objectName: "confirmButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: Theme.radiusLarge
                color: Theme.paletteAccent
                opacity: root.model.busy ? 0.6 : 1
                KitText {
                    anchors.centerIn: parent
                    text: root.model.confirmTitle
                    color: Theme.black
                    size: Theme.fontBody
                    weight: Font.Bold
                    Accessible.ignored: true
                }
                onClicked: root.model.confirm()
                text: root.model.confirmTitle
            }
        }
    }
}
