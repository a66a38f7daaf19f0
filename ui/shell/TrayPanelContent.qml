import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// What the tray panel shows: the streak and its house, the running block or
// the quick-block buttons, the protection rows, the hint and the footer.
Column {
    id: root
    property QtObject model
    signal quitRequested()
    spacing: 12

    // Read by a screen reader as the window's own text is.
    component Label: Text {
        font.family: Theme.fontFamily
        color: Theme.textOnSky
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Dot: Rectangle {
        width: 7
        height: 7
        radius: width / 2
    }
    component Divider: Rectangle {
        width: parent.width
        height: 1
        color: Theme.alpha(Theme.textOnSky, 0.07)
    }
    component PillButton: FilledButton {
        id: pillButton
        property color textColor: Theme.textOnSky
        height: 32
        radius: height / 2
        color: Theme.alpha(Theme.accent, 0.16)
        border.color: Theme.alpha(Theme.textOnSky, 0.24)
        Label {
            id: pillLabel
            text: pillButton.text
            anchors.centerIn: parent
            font.pixelSize: Theme.fontFootnote
            font.weight: Font.Bold
            color: pillButton.textColor
        }
    }

    // Header: house, days clean, next house, open button.
    Row {
        width: parent.width
        spacing: 12
        Image {
            width: 52
            height: 52
            source: Theme.image(root.model.houseImageName)
            sourceSize: Qt.size(104, 104)
            fillMode: Image.PreserveAspectFit
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 52 - 30 - 24
            spacing: 2
            Row {
                spacing: 5
                Label {
                    objectName: "panelHouseDays"
                    text: root.model.houseDays
                    font.pixelSize: Theme.fontHero
                    font.weight: Font.Black
                }
                Label {
                    anchors.baseline: parent.children[0].baseline
                    text: root.model.daysCleanText
                    font.pixelSize: Theme.fontFootnote
                    font.weight: Font.DemiBold
                    color: Theme.textOnSkyMuted
                }
            }
            Label {
                text: root.model.nextHouseText
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
                color: Theme.alpha(Theme.accent, 0.85)
            }
        }
        KitButton {
            objectName: "panelOpenButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            focusRadius: height / 2
            text: "Open App"
            onClicked: root.model.openMainWindow()
            GlassSurface {
                anchors.fill: parent
                radius: height / 2
                tint: Theme.alpha(Theme.midnight, 0.3)
            }
            Symbol { anchors.centerIn: parent; name: "arrow-up-right"; size: 13; opacity: 0.75 }
        }
    }

    // The running block.
    GlassSurface {
        objectName: "panelStatusCard"
        visible: root.model.blockingActive
        width: parent.width
        height: visible ? statusColumn.implicitHeight + 26 : 0
        radius: Theme.radiusPanel
        tint: Theme.alpha(Theme.accent, 0.12)
        borderOpacity: 0.28
        Column {
            id: statusColumn
            x: 13
            y: 13
            width: parent.width - 26
            spacing: 10
            Item {
                width: parent.width
                height: badge.implicitHeight
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Dot { anchors.verticalCenter: parent.verticalCenter; color: Theme.accent }
                    Label { text: "Block running"; font.pixelSize: Theme.fontFootnote; font.weight: Font.Bold; color: Theme.alpha(Theme.textOnSky, 0.9) }
                }
                Label {
                    id: badge
                    objectName: "panelBadge"
                    anchors.right: parent.right
                    text: root.model.statusBadgeText
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.Black
                    color: Theme.accent
                }
            }
            Row {
                width: parent.width
                spacing: 8
                AppIconStack {
                    id: blockedIcons
                    objectName: "panelBlockedIcons"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.model.blockedAppIds.length > 0
                    apps: root.model.blockedAppIds
                    maxShown: 4
                    iconSize: 20
                }
                Label {
                    objectName: "panelStatusSubtitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (blockedIcons.visible ? blockedIcons.width + parent.spacing : 0)
                    elide: Text.ElideRight
                    text: root.model.statusSubtitle
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.Medium
                    color: Theme.alpha(Theme.textOnSky, 0.58)
                }
            }
        }
    }

    // Quick block.
    GlassSurface {
        objectName: "panelQuickBlockCard"
        visible: !root.model.blockingActive
        width: parent.width
        height: visible ? quickColumn.implicitHeight + 26 : 0
        radius: Theme.radiusPanel
        tint: Theme.alpha(Theme.midnight, 0.24)
        borderOpacity: 0.14
        Column {
            id: quickColumn
            x: 13
            y: 13
            width: parent.width - 26
            spacing: 9
            Item {
                width: parent.width
                height: 14
                Label { text: "QUICK BLOCK"; font.pixelSize: Theme.fontMicro; font.weight: Font.Bold; font.letterSpacing: 1.4; color: Theme.textOnSkyMuted }
                Label {
                    anchors.right: parent.right
                    visible: root.model.hasAppsToBlock
                    text: root.model.appsCountText
                    font.pixelSize: Theme.fontMicro
                    font.weight: Font.DemiBold
                    color: Theme.alpha(Theme.accent, 0.85)
                }
            }
            Row {
                visible: root.model.hasAppsToBlock
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.model.quickBlockOptions
                    delegate: PillButton {
                        required property var modelData
                        objectName: "quickBlock" + modelData.minutes
                        width: (quickColumn.width - 12) / 3
                        text: modelData.label
                        onClicked: root.model.quickBlock(modelData.minutes)
                    }
                }
            }
            PillButton {
                visible: !root.model.hasAppsToBlock
                width: parent.width
                text: "Choose apps to block"
                textColor: Theme.accent
                color: Theme.alpha(Theme.accent, 0.12)
                border.color: "transparent"
                onClicked: root.model.openQuickBlockInMainWindow()
            }
        }
    }

    // Protection: app blocking, adult sites, strict mode.
    GlassSurface {
        width: parent.width
        height: protection.implicitHeight + 8
        radius: Theme.radiusPanel
        tint: Theme.alpha(Theme.midnight, 0.24)
        borderOpacity: 0.14
        Column {
            id: protection
            x: 13
            y: 4
            width: parent.width - 26
            Item {
                width: parent.width
                height: 40
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Dot { anchors.verticalCenter: parent.verticalCenter; color: root.model.appBlockingOn ? Theme.accent : Theme.alpha(Theme.textOnSky, 0.25) }
                    Label { text: "App blocking"; font.pixelSize: Theme.fontFootnote; font.weight: Font.DemiBold }
                }
                PeachToggle {
                    objectName: "panelAppBlockingSwitch"
                    text: "App blocking"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    scale: 0.78
                    transformOrigin: Item.Right
                    // The software renderer draws a scaled rounded knob in
                    // pieces that leave a dark seam through it; drawn at full
                    // size first (the glass overhang included) and then
                    // scaled as one picture, the knob stays whole.
                    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
                    layer.smooth: true
                    layer.sourceRect: Qt.rect(-8, -5, width + 16, height + 10)
                    checked: root.model.appBlockingOn
                    onToggled: (value) => root.model.setAppBlocking(value)
                }
            }
            Divider { }
            Item {
                width: parent.width
                height: 40
                readonly property int state: root.model.adultState
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Dot {
                        anchors.verticalCenter: parent.verticalCenter
                        color: parent.parent.state === TrayPanelModel.NeedsFix ? Theme.gold
                             : parent.parent.state === TrayPanelModel.Active ? Theme.mint
                             : Theme.alpha(Theme.textOnSky, 0.25)
                    }
                    Label { text: "Adult sites"; font.pixelSize: Theme.fontFootnote; font.weight: Font.DemiBold }
                }
                FilledButton {
                    objectName: "panelFixFilter"
                    text: "Fix"
                    onClicked: root.model.fixFilter()
                    visible: parent.state === TrayPanelModel.NeedsFix
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: fixLabel.implicitWidth + 18
                    height: fixLabel.implicitHeight + 6
                    radius: height / 2
                    color: Theme.alpha(Theme.gold, 0.16)
                    Label { id: fixLabel; anchors.centerIn: parent; text: "Fix"; font.pixelSize: Theme.fontCaption; font.weight: Font.Bold; color: Theme.gold; Accessible.ignored: true }
                }
                Label {
                    objectName: "panelAdultStatus"
                    visible: parent.state !== TrayPanelModel.NeedsFix
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.adultStatusText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: parent.state === TrayPanelModel.Active ? Theme.mint
                         : parent.state === TrayPanelModel.TurningOff ? Theme.accent : Theme.textOnSkyMuted
                }
            }
            Divider { visible: root.model.strictModeActive }
            Item {
                objectName: "panelStrictRow"
                visible: root.model.strictModeActive
                width: parent.width
                height: visible ? 40 : 0
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Image { width: 15; height: 15; source: Theme.image("ScreenLock3D"); sourceSize: Qt.size(30, 30) }
                    Label { text: "Strict Mode"; font.pixelSize: Theme.fontFootnote; font.weight: Font.DemiBold }
                }
                Label {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.strictModeText
                    font.pixelSize: Theme.fontCaption
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
            }
        }
    }

    Label {
        objectName: "panelHint"
        visible: root.model.blockHint.length > 0
        width: parent.width
        wrapMode: Text.WordWrap
        text: root.model.blockHint
        font.pixelSize: Theme.fontCaption
        font.weight: Font.Medium
        color: Theme.accent
    }

    // The passcode comes first while the lock is on.
    Column {
        objectName: "panelPasscodePrompt"
        visible: root.model.awaitingPasscode
        width: parent.width
        spacing: 8
        Label { text: "Enter your passcode to change this"; font.pixelSize: Theme.fontFootnote; font.weight: Font.DemiBold }
        Rectangle {
            width: parent.width
            height: 34
            radius: Theme.radiusChip
            color: Theme.glassFill
            border.color: Theme.alpha(Theme.textOnSky, 0.14)
            KitTextField {
                id: pin
                frame: parent
                objectName: "panelPasscodeInput"
                placeholderText: "Passcode"
                anchors.fill: parent
                anchors.margins: 8
                color: Theme.textOnSky
                echoMode: TextInput.Password
                maximumLength: 4
                inputMethodHints: Qt.ImhDigitsOnly
                readOnly: root.model.checkingPasscode
                focus: parent.parent.visible
                onAccepted: {
                    root.model.submitPasscode(text)
                    text = ""
                }
            }
        }
        Label {
            objectName: "panelPasscodeError"
            Accessible.role: root.model.checkingPasscode ? Accessible.StaticText : Accessible.AlertMessage
            width: parent.width
            wrapMode: Text.WordWrap
            visible: text.length > 0
            text: root.model.checkingPasscode ? "Checking…" : root.model.passcodeError
            font.pixelSize: Theme.fontCaption
            color: root.model.checkingPasscode ? Theme.textSecondary : Theme.gold
        }
    }

    // Footer.
    Row {
        width: parent.width
        spacing: 8
        FilledButton {
            objectName: "panelBlocking"
            text: "Blocking"
            onClicked: root.model.openQuickBlockInMainWindow()
            width: (parent.width - 8) / 2
            height: 36
            radius: height / 2
            color: Theme.alpha(Theme.midnight, 0.28)
            border.color: Theme.alpha(Theme.textOnSky, 0.18)
            Label { anchors.centerIn: parent; text: "Blocking"; font.pixelSize: Theme.fontFootnote; font.weight: Font.Bold; color: Theme.alpha(Theme.textOnSky, 0.9); Accessible.ignored: true }
        }
        FilledButton {
            objectName: "panelOpenApp"
            text: "Open App"
            onClicked: root.model.openMainWindow()
            width: (parent.width - 8) / 2
            height: 36
            radius: height / 2
            color: Theme.accent
            Label { anchors.centerIn: parent; text: "Open App"; font.pixelSize: Theme.fontFootnote; font.weight: Font.Bold; color: Theme.navy; Accessible.ignored: true }
        }
    }
    KitButton {
        id: quit
        objectName: "panelQuit"
        anchors.horizontalCenter: parent.horizontalCenter
        width: quitLabel.implicitWidth
        height: quitLabel.implicitHeight
        focusRadius: Theme.radiusTiny
        text: "Quit Quorvanel"
        onClicked: root.quitRequested()
        Label {
            id: quitLabel
            text: quit.text
            font.pixelSize: Theme.fontCaption
            color: Theme.alpha(Theme.textOnSky, 0.6)
            Accessible.ignored: true
        }
    }
}
