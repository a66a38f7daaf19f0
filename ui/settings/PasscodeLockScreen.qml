import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The full-window lock screen shown while a passcode is set and the
// application is locked.
Rectangle {
    id: root

    property PasscodeLockViewModel model: PasscodeLockViewModel {}
    property bool revealed: false

    gradient: Gradient {
        GradientStop { position: 0; color: Theme.hex("0B0F2E") }
        GradientStop { position: 1; color: Theme.navy }
    }

    Rectangle {
        // The warm glow behind the emblem.
        width: 720; height: 720; radius: 360
        x: parent.width / 2 - 360
        y: parent.height * 0.3 - 360
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Theme.alpha(Theme.accent, 0.08) }
            GradientStop { position: 1; color: "transparent" }
        }
        opacity: 0.9
    }

    Column {
        anchors.centerIn: parent
        spacing: 22

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76; height: 76
            source: Theme.image("ScreenLock3D")
            sourceSize: Qt.size(152, 152)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Black
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.subtitle
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 340
            height: card.height + 44
            GlassSurface {
                anchors.fill: parent
                radius: 24
                tint: Theme.alpha(Theme.hex("14193A"), 0.5)
            }
            Column {
                id: card
                x: 22; y: 22
                width: parent.width - 44
                spacing: 12

                Rectangle {
                    id: pinRow
                    objectName: "pinRow"
                    width: parent.width
                    height: 48
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.06)
                    border.width: 1.2
                    border.color: root.model.error !== "" ? Theme.alpha(Theme.hex("f56565"), 0.8) : Theme.alpha(Theme.accent, 0.28)
                    transform: Translate { id: shakeOffset; x: 0 }

                    TextInput {
                        id: field
                        objectName: "pinField"
                        x: 16
                        width: parent.width - 16 - 44
                        anchors.verticalCenter: parent.verticalCenter
                        focus: true
                        enabled: !root.model.keychainUnavailable
                        text: root.model.pin
                        echoMode: root.revealed ? TextInput.Normal : TextInput.Password
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 18
                        font.bold: true
                        onTextEdited: root.model.pin = text
                        onAccepted: root.model.unlock()
                        Text {
                            visible: field.text === ""
                            text: root.model.prompt
                            color: Qt.rgba(1, 1, 1, 0.3)
                            font: field.font
                        }
                    }
                    Text {
                        objectName: "revealButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.revealed ? "◉" : "○"
                        color: Qt.rgba(1, 1, 1, root.revealed ? 0.85 : 0.45)
                        font.pixelSize: 16
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            onClicked: root.revealed = !root.revealed
                        }
                    }
                }

                Text {
                    objectName: "errorLine"
                    visible: root.model.error !== ""
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.model.error
                    color: Theme.hex("f56565")
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    objectName: "unlockButton"
                    width: parent.width
                    height: 46
                    radius: 23
                    color: Theme.accent
                    readonly property bool retry: root.model.keychainUnavailable
                    opacity: retry || root.model.canUnlock ? 1 : 0.55
                    Text {
                        anchors.centerIn: parent
                        text: parent.retry ? root.model.retryTitle : root.model.unlockTitle
                        color: Theme.navy
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: parent.retry || root.model.canUnlock
                        onClicked: parent.retry ? root.model.retry() : root.model.unlock()
                    }
                }
            }
        }
    }

    Connections {
        target: root.model
        function onShake() { shake.restart() }
    }
    SequentialAnimation {
        id: shake
        NumberAnimation { target: shakeOffset; property: "x"; to: -8; duration: Theme.reduceMotion ? 0 : 50 }
        NumberAnimation { target: shakeOffset; property: "x"; to: 8; duration: Theme.reduceMotion ? 0 : 60 }
        NumberAnimation { target: shakeOffset; property: "x"; to: -5; duration: Theme.reduceMotion ? 0 : 60 }
        SpringAnimation { target: shakeOffset; property: "x"; to: 0; spring: 5; damping: 0.35 }
    }
}
