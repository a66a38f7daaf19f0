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
            Text {
                text: root.model.caption
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                font.letterSpacing: 2
            }
            Text {
                text: root.model.title
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Black
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.model.description
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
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

        Text {
            objectName: "errorLine"
            visible: root.model.error !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.model.error
            color: Theme.hex("f56565")
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
        }

        Row {
            width: parent.width
            spacing: 10
            FilledButton {
                objectName: "cancelButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: 20
                color: Qt.rgba(1, 1, 1, 0.06)
                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                onClicked: root.closed()
                text: "Cancel"
            }
            FilledButton {
                objectName: "confirmButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: 20
                color: Theme.paletteAccent
                opacity: root.model.busy ? 0.6 : 1
                Text {
                    anchors.centerIn: parent
                    text: root.model.confirmTitle
                    color: "black"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                onClicked: root.model.confirm()
                text: root.model.confirmTitle
            }
        }
    }
}
