import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The full-window lock screen shown while a passcode is set and the
// application is locked.
Rectangle {
    id: root

    property PasscodeLockViewModel model: PasscodeLockViewModel {}
    property bool revealed: false

    // Typing goes to the PIN field from the moment the screen shows.
    Component.onCompleted: field.forceActiveFocus()

    gradient: Gradient {
        GradientStop { position: 0; color: Theme.hex("0B0F2E") }
        GradientStop { position: 1; color: Theme.navy }
    }

    // The window's night sky (stars, and snow in the winter season), with
    // the warm glow behind the emblem drawn into it: over the snow, at no
    // cost of its own while the snow falls.
    SkyBackground {
        anchors.fill: parent
        glowCentre: Qt.point(width / 2, height * 0.3)
        glowRadius: 360
        glowFocalRadius: 20
        glowInnerColor: Theme.alpha(Theme.accent, 0.14)
        glowMiddleColor: Theme.alpha(Theme.hex("3640A0"), 0.12)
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
            Accessible.ignored: true
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            KitText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Theme.textOnSky
                size: Theme.fontHero
                weight: Font.Black
            }
            KitText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.subtitle
                color: Theme.textOnSkyMuted
                size: Theme.fontCallout
                weight: Font.Medium
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 340
            height: card.height + 44
            GlassSurface {
                anchors.fill: parent
                radius: Theme.radiusHero
                tint: Theme.alpha(Theme.midnight, 0.5)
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
                    radius: Theme.radiusButton
                    color: Theme.glassFill
                    border.width: 1.2
                    border.color: root.model.error !== "" ? Theme.alpha(Theme.alert, 0.8) : Theme.alpha(Theme.accent, 0.28)
                    transform: Translate { id: shakeOffset; x: 0 }

                    KitTextField {
                        id: field

                        frame: pinRow
                        objectName: "pinField"
                        placeholderText: root.model.prompt
                        x: 16
                        width: parent.width - 16 - 44
                        anchors.verticalCenter: parent.verticalCenter
                        focus: true
                        enabled: !root.model.keychainUnavailable
                        text: root.model.pin
                        echoMode: root.revealed ? TextInput.Normal : TextInput.Password
                        focusRadius: Theme.radiusButton
                        color: Theme.textOnSky
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontTitle3
                        font.bold: true
                        onTextEdited: root.model.pin = text
                        onAccepted: root.model.unlock()
                        Text {
                            visible: field.text === ""
                            text: root.model.prompt
                            color: Theme.textOnSkyMuted
                            font: field.font
                            Accessible.ignored: true
                        }
                    }
                    KitButton {
                        objectName: "revealButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28; height: 28
                        focusRadius: Theme.radiusButton
                        text: root.revealed ? "Hide passcode" : "Show passcode"
                        toolTip: text
                        onClicked: root.revealed = !root.revealed
                        Image {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            source: Theme.image(root.revealed ? "symbol-eye-slash" : "symbol-eye")
                            sourceSize: Qt.size(36, 36)
                            opacity: root.revealed ? 0.85 : 0.6
                            smooth: true
                            Accessible.ignored: true
                        }
                    }
                }

                KitText {
                    objectName: "errorLine"
                    visible: root.model.error !== ""
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.model.error
                    color: Theme.alert
                    size: Theme.fontFootnote
                    weight: Font.DemiBold
                }

                KitButton {
                    objectName: "unlockButton"
                    width: parent.width
                    height: 46
                    focusRadius: height / 2
                    readonly property bool retry: root.model.keychainUnavailable
                    enabled: retry || root.model.canUnlock
                    opacity: enabled ? 1 : 0.55
                    text: retry ? root.model.retryTitle : root.model.unlockTitle
                    onClicked: retry ? root.model.retry() : root.model.unlock()
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: Theme.accent
                    }
                    KitText {
                        anchors.centerIn: parent
                        text: parent.retry ? root.model.retryTitle : root.model.unlockTitle
                        color: Theme.navy
                        size: Theme.fontSubhead
                        weight: Font.Bold
                        Accessible.ignored: true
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
