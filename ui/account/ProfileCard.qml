import QtQuick
import Quorvanel.Style
import Quorvanel.Account

// The account card of the settings page, titled "ACCOUNT": avatar, name
// (renamed in place), e-mail, and the sign-in button or the account rows.
// The page hands in the three inputs and answers the five requests.
Item {
    id: root
    property bool isSignedOut: true
    property string email
    property string photoKey: "signed-out"
    property ProfileCardModel model: ProfileCardModel {
        signedOut: root.isSignedOut
        email: root.email
        photoKey: root.photoKey
    }
    signal nameConfirmed(string name)
    signal signInRequested()
    signal changeEmailRequested()
    signal signOutRequested()
    signal deleteAccountRequested()

    width: parent ? parent.width : 520
    implicitHeight: card.implicitHeight

    Connections {
        target: root.model
        function onNameCommitted(name) { root.nameConfirmed(name) }
    }

    GlassCard {
        id: card
        width: parent.width

        // Titled like every other card of the page, inside its glass.
        Column {
            width: parent.width
            spacing: 12
            KitText {
                text: "ACCOUNT"
                color: Theme.textOnSkyMuted
                size: Theme.fontCaption
                weight: Font.Medium
                font.letterSpacing: 1.5
            }
            Column {
                width: parent.width
                spacing: 14

                Row {
                    id: header
                    width: parent.width
                    spacing: 14

                    KitButton {
                        id: avatar
                        objectName: "avatar"
                        width: 52; height: 52
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: Theme.glassFillRaised
                            border.color: Theme.alpha(Theme.textOnSky, photo.visible ? 0.18 : 0.15)
                            border.width: 1
                        }
                        // The photo, cut to the circle (a canvas clips where an
                        // image element cannot).
                        Canvas {
                            id: photo
                            objectName: "photo"
                            readonly property string url: root.model.photoUrl.toString()
                            anchors.fill: parent
                            visible: url !== ""
                            onUrlChanged: {
                                if (url !== "")
                                    loadImage(url)
                                requestPaint()
                            }
                            onImageLoaded: requestPaint()
                            onPaint: {
                                const ctx = getContext("2d")
                                ctx.reset()
                                if (url === "" || !isImageLoaded(url))
                                    return
                                ctx.beginPath()
                                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                                ctx.closePath()
                                ctx.clip()
                                // Scaled to fill: the shorter side fits, the longer is cut.
                                const w = probe.implicitWidth, h = probe.implicitHeight
                                const side = Math.min(w, h)
                                if (side > 0)
                                    ctx.drawImage(url, (w - side) / 2, (h - side) / 2, side, side, 0, 0, width, height)
                                else
                                    ctx.drawImage(url, 0, 0, width, height)
                            }
                            Image {
                                id: probe
                                visible: false
                                source: photo.url
                                cache: false
                                onStatusChanged: photo.requestPaint()
                            }
                        }
                        Rectangle {
                            visible: photo.visible
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.color: Theme.alpha(Theme.textOnSky, 0.18)
                            border.width: 1
                        }
                        KitText {
                            objectName: "initials"
                            visible: !photo.visible && root.model.initials !== ""
                            anchors.centerIn: parent
                            text: root.model.initials
                            color: Theme.textPrimary
                            size: Theme.fontTitle3
                            weight: Font.Medium
                            Accessible.ignored: true
                        }
                        Image {
                            objectName: "placeholder"
                            visible: !photo.visible && root.model.initials === ""
                            anchors.centerIn: parent
                            width: 30; height: 30
                            sourceSize: Qt.size(60, 60)
                            source: Theme.image("Account3D")
                        }
                        Rectangle {
                            objectName: "cameraBadge"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            width: 18; height: 18
                            radius: width / 2
                            color: Theme.alpha(Theme.black, 0.75)
                            border.color: Theme.alpha(Theme.textOnSky, 0.25)
                            border.width: 1
                            Image {
                                anchors.centerIn: parent
                                width: 10; height: 10
                                sourceSize: Qt.size(20, 20)
                                source: Theme.image("symbol-camera")
                            }
                        }
                        onClicked: root.model.choosePhoto()
                        text: "Choose photo"
                    }

                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: header.width - 52 - 14 - 14 - editButton.width
                        spacing: 4
                        KitTextField {
                            id: nameField
                            objectName: "nameField"
                            placeholderText: "Your name"
                            visible: root.model.editing
                            width: parent.width
                            text: root.model.editingName
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontHeadline
                            clip: true
                            onTextEdited: root.model.editingName = text
                            onAccepted: root.model.commitName()
                            Keys.onEscapePressed: (event) => {
                                event.accepted = true
                                root.model.cancelEditingName()
                                editButton.forceActiveFocus(Qt.TabFocusReason)
                            }
                            Text {
                                visible: nameField.text === ""
                                text: "Your name"
                                color: Theme.textMuted
                                font: nameField.font
                            }
                        }
                        KitText {
                            objectName: "nameLine"
                            visible: !root.model.editing
                            width: parent.width
                            elide: Text.ElideRight
                            text: root.model.nameLine
                            color: root.model.nameLineMuted ? Theme.textMuted : Theme.textPrimary
                            size: Theme.fontHeadline
                            weight: Font.Normal
                        }
                        KitText {
                            objectName: "emailLine"
                            visible: root.email !== ""
                            width: parent.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: root.email
                            color: Theme.textMuted
                            size: Theme.fontCaption
                            weight: Font.Medium
                        }
                    }

                    KitButton {
                        id: editButton
                        objectName: "editButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.model.editing ? saveLabel.implicitWidth + 20 : 30
                        height: root.model.editing ? saveLabel.implicitHeight + 10 : 30
                        Image {
                            visible: !root.model.editing
                            anchors.centerIn: parent
                            width: 18; height: 18
                            sourceSize: Qt.size(36, 36)
                            source: Theme.image("Pencil3D")
                        }
                        Rectangle {
                            visible: root.model.editing
                            anchors.fill: parent
                            radius: height / 2
                            color: Theme.textOnSky
                            KitText {
                                id: saveLabel
                                anchors.centerIn: parent
                                text: "Save"
                                color: Theme.black
                                size: Theme.fontCaption
                                weight: Font.Normal
                                Accessible.ignored: true
                            }
                        }
                        onClicked: root.model.editing ? root.model.commitName() : root.model.beginEditingName()
                        text: root.model.editing ? "Save" : "Edit name"
                    }
                }

                FilledButton {
                    objectName: "signInButton"
                    visible: root.model.showsSignIn
                    width: parent.width
                    height: signInLabel.implicitHeight + 20
                    radius: height / 2
                    color: Theme.textOnSky
                    Row {
                        id: signInLabel
                        anchors.centerIn: parent
                        spacing: 8
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18; height: 18
                            sourceSize: Qt.size(36, 36)
                            source: Theme.image("Account3D")
                        }
                        KitText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Sign in or create an account"
                            color: Theme.black
                            size: Theme.fontBody
                            weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                    }
                    onClicked: root.signInRequested()
                    text: "Sign in or create an account"
                }

                Column {
                    visible: root.model.showsAccountRows
                    width: parent.width
                    spacing: 8
                    Rectangle { visible: root.model.showsChangeEmail; width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.1) }
                    AccountRow {
                        objectName: "changeEmailRow"
                        visible: root.model.showsChangeEmail
                        image: "PaperPlane3D"
                        title: "Change email"
                        subtitle: "Send a verification link to a new address"
                        onClicked: root.changeEmailRequested()
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.1) }
                    AccountRow {
                        objectName: "signOutRow"
                        image: "PullCompass3D"
                        title: "Sign out"
                        onClicked: root.signOutRequested()
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.1) }
                    AccountRow {
                        objectName: "deleteAccountRow"
                        image: "PlanHand3D"
                        title: "Delete account"
                        subtitle: "Permanently remove your account and data"
                        tint: Theme.alert
                        onClicked: root.deleteAccountRequested()
                    }
                }
            }
        }
    }
}
