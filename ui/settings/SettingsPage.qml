import QtQuick
import QtQuick.Window
import Quorvanel.Style
import Quorvanel.Account
import Quorvanel.Settings

// The Settings section: the account, the winter switch in season, the
// passcode lock, the personal note, help and the version with the legal
// pages. The shell hands over `appState` and answers `helpRequested` (its
// help sheet) and `updatesRequested` (its updater).
//
// The account card and the account sheets come from the account screens. The
// card gets isSignedOut, email and photoKey and may send nameConfirmed,
// signInRequested, changeEmailRequested, signOutRequested and
// deleteAccountRequested; a sheet gets `appState` when it takes one and
// sends `closed`.
Item {
    id: root
    objectName: "settingsPage"
    property QtObject appState
    property alias model: page
    property Component accountCard: Component { ProfileCard { } }
    property Component changeEmailSheet: Component { ChangeEmailSheet { } }
    property Component deleteAccountSheet: Component { DeleteAccountSheet { } }
    property Component authSheet: Component { SignInScreen { } }
    signal helpRequested()
    signal updatesRequested()
    // The sheets dim the whole window, top bar included.
    readonly property Item sheetHost: Window.window ? Window.window.contentItem : root

    SettingsPageModel {
        id: page
        appState: root.appState
    }
    // Each showing of the page makes sure a signed-in record has a name.
    Component.onCompleted: page.repairDisplayNameNow()

    SectionChrome {
        anchors.fill: parent
        title: "Settings"

        Column {
            width: parent.width
            spacing: 14

            Loader {
                id: accountLoader
                objectName: "accountCard"
                width: parent.width
                sourceComponent: root.accountCard
                onLoaded: {
                    const card = item
                    card.width = Qt.binding(() => accountLoader.width)
                    if (card.hasOwnProperty("isSignedOut"))
                        card.isSignedOut = Qt.binding(() => page.signedOut)
                    if (card.hasOwnProperty("email"))
                        card.email = Qt.binding(() => page.email)
                    if (card.hasOwnProperty("photoKey"))
                        card.photoKey = Qt.binding(() => page.photoKey)
                    if (card.nameConfirmed)
                        card.nameConfirmed.connect(page.changeDisplayName)
                    if (card.signInRequested)
                        card.signInRequested.connect(() => page.sheet = SettingsPageModel.AuthSheet)
                    if (card.changeEmailRequested)
                        card.changeEmailRequested.connect(() => page.sheet = SettingsPageModel.ChangeEmailSheet)
                    if (card.signOutRequested)
                        card.signOutRequested.connect(page.signOut)
                    if (card.deleteAccountRequested)
                        card.deleteAccountRequested.connect(() => page.sheet = SettingsPageModel.DeleteAccountSheet)
                }
            }

            Card {
                objectName: "seasonalCard"
                visible: page.cards.indexOf("SEASONAL") >= 0
                title: WinterTheme.cardTitle
                IconRow {
                    image: "winter_lights"
                    headline: WinterTheme.cardHeadline
                    detail: WinterTheme.cardDetail
                    PeachToggle {
                        objectName: "winterSwitch"
                        text: WinterTheme.cardHeadline
                        anchors.verticalCenter: parent.verticalCenter
                        checked: WinterTheme.enabled
                        onToggled: (value) => WinterTheme.enabled = value
                    }
                }
            }

            Card {
                objectName: "securityCard"
                title: "SECURITY"
                IconRow {
                    image: "ScreenLock3D"
                    headline: "Passcode lock"
                    detail: page.passcodeLine
                    PeachToggle {
                        objectName: "passcodeSwitch"
                        text: "Passcode lock"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.passcodeEnabled
                        onToggled: (value) => page.requestPasscode(value)
                    }
                }
            }

            FrontAppOfferCard { }

            Card {
                objectName: "myWhyCard"
                title: "MY WHY"
                Row {
                    width: parent.width
                    spacing: 14
                    Image {
                        width: 34
                        height: 34
                        source: Theme.image("CommitmentPaper3D")
                        sourceSize: Qt.size(68, 68)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                    Column {
                        width: parent.width - 34 - 14
                        spacing: 10
                        KitText {
                            objectName: "noteText"
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: page.noteText
                            color: page.hasNote ? Theme.textPrimary : Theme.textMuted
                            size: page.hasNote ? 16 : 13
                            weight: Font.Medium
                        }
                        FilledButton {
                            objectName: "noteButton"
                            width: noteButtonRow.implicitWidth + 28
                            height: noteButtonRow.implicitHeight + 14
                            radius: height / 2
                            color: Theme.accent
                            opacity: pressed ? 0.85 : 1
                            Row {
                                id: noteButtonRow
                                anchors.centerIn: parent
                                spacing: 6
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 15
                                    height: 15
                                    source: Theme.image("Pencil3D")
                                    sourceSize: Qt.size(30, 30)
                                    smooth: true
                                }
                                KitText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: page.noteButton
                                    color: Theme.navy
                                    size: Theme.fontFootnote
                                    weight: Font.DemiBold
                                    Accessible.ignored: true
                                }
                            }
                            onClicked: page.sheet = SettingsPageModel.MyWhySheet
                            text: page.noteButton
                            accessibleName: page.noteButton === "Edit" ? "Edit your why" : page.noteButton
                        }
                    }
                }
            }

            Card {
                objectName: "helpCard"
                title: "HELP"
                LinkRow {
                    objectName: "helpRow"
                    image: "PullChat3D"
                    title: "Help & FAQ"
                    subtitle: "Everything you need to know about Quorvanel"
                    onClicked: root.helpRequested()
                }
            }

            Card {
                objectName: "aboutCard"
                title: "ABOUT"
                Column {
                    width: parent.width
                    spacing: 10
                    KVRow {
                        objectName: "versionRow"
                        label: "Version"
                        value: page.versionText
                    }
                    Divider { }
                    LinkRow {
                        objectName: "updatesRow"
                        image: "UpdateCheck3D"
                        title: "Check for Updates…"
                        onClicked: root.updatesRequested()
                    }
                    Divider { }
                    LinkRow {
                        objectName: "privacyRow"
                        image: "PrivacyPolicy3D"
                        title: "Privacy Policy"
                        onClicked: page.openPrivacyPolicy()
                    }
                    Divider { }
                    LinkRow {
                        objectName: "termsRow"
                        image: "TermsOfUse3D"
                        title: "Terms of Use"
                        onClicked: page.openTermsOfUse()
                    }
                }
            }
        }
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.alpha(Theme.textOnSky, 0.1)
    }

    // A card row: picture, headline with its line under it, and a control.
    component IconRow: Row {
        id: iconRow
        property string image
        property string headline
        property string detail
        default property alias control: controlSlot.data
        width: parent ? parent.width : 0
        spacing: 14
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34
            source: Theme.image(iconRow.image)
            sourceSize: Qt.size(68, 68)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: iconRow.width - 34 - controlSlot.width - 28
            spacing: 3
            KitText {
                text: iconRow.headline
                color: Theme.textPrimary
                size: Theme.fontCallout
                weight: Font.DemiBold
            }
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: iconRow.detail
                color: Theme.textMuted
                size: Theme.fontCaption
                weight: Font.Medium
            }
        }
        Item {
            id: controlSlot
            anchors.verticalCenter: parent.verticalCenter
            width: 54
            height: 34
        }
    }

    SheetOverlay {
        parent: root.sheetHost
        objectName: "myWhyOverlay"
        shown: page.sheet === SettingsPageModel.MyWhySheet
        onDismissRequested: page.closeSheet()
        MyWhySheet { radius: Theme.radiusLarge }
    }
    SheetOverlay {
        parent: root.sheetHost
        objectName: "passcodeOverlay"
        shown: page.sheet === SettingsPageModel.PasscodeEnableSheet
               || page.sheet === SettingsPageModel.PasscodeDisableSheet
        onDismissRequested: page.closeSheet()
        PasscodeSetupSheet {
            objectName: "passcodeSheet"
            radius: Theme.radiusLarge
            height: implicitHeight
            enabling: page.sheet === SettingsPageModel.PasscodeEnableSheet
        }
    }
    AccountOverlay {
        parent: root.sheetHost
        shown: page.sheet === SettingsPageModel.ChangeEmailSheet && root.changeEmailSheet !== null
        onDismissRequested: page.closeSheet()
        sheet: root.changeEmailSheet
    }
    AccountOverlay {
        parent: root.sheetHost
        shown: page.sheet === SettingsPageModel.DeleteAccountSheet && root.deleteAccountSheet !== null
        onDismissRequested: page.closeSheet()
        sheet: root.deleteAccountSheet
    }
    AccountOverlay {
        parent: root.sheetHost
        shown: page.sheet === SettingsPageModel.AuthSheet && root.authSheet !== null
        onDismissRequested: page.closeSheet()
        sheet: root.authSheet
    }
    // A sheet of the page on the window's content (its owner puts it there
    // so it covers the whole window); Escape or the sheet's own `closed` asks
    // to close it.
    component SheetOverlay: LoadedSheet {
        id: overlay
        signal dismissRequested()
        z: 200
        closesOnBackdrop: false
        onEscapePressed: overlay.dismissRequested()
        onLoaded: (item) => {
            if (item.closed)
                item.closed.connect(overlay.dismissRequested)
            overlay.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
    // The account sheets sign in and out through the application's state.
    component AccountOverlay: SheetOverlay {
        onLoaded: (item) => { if (item.hasOwnProperty("appState")) item.appState = Qt.binding(() => root.appState) }
    }
}
