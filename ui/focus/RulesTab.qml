import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// The Rules tab: quick-block length, daily limit, cooldowns, strict mode.
Column {
    id: tab
    required property FocusScreenModel screen
    spacing: 16

    QuickBlockDurationCardModel { id: duration; screen: tab.screen }
    DailyLimitCardModel { id: limit; screen: tab.screen }
    CooldownCardModel { id: cooldown; screen: tab.screen }
    StrictModeCardModel { id: strict; screen: tab.screen }

    FocusCard {
        objectName: "durationCard"
        spacing: 12
        tint: Theme.alpha(Theme.midnight, 0.55)
        borderOpacity: 0.16
        CardHeader {
            icon: "MomentBolt3D"
            title: "Quick block duration"
            subtitle: duration.storedLabel !== "" ? "Used when you click Start blocking on Focus · now " + duration.storedLabel
                                                  : "Used when you click Start blocking on Focus"
        }
        SegmentedGlassBar {
            objectName: "durationBar"
            width: parent.width
            height: 40
            items: duration.choices.map(c => c.label)
            selectedIndex: duration.selectedIndex
            onSelected: (index) => duration.select(duration.choices[index].minutes)
        }
    }

    FocusCard {
        objectName: "dailyLimitCard"
        spacing: 14
        tint: limit.reached ? Theme.alpha(Theme.accent, 0.10) : Theme.alpha(Theme.midnight, 0.45)
        borderOpacity: limit.reached ? 0.25 : 0.13
        CardHeader {
            icon: "ScreenHourglass3D"
            glow: limit.enabled
            title: "Daily limit"
            subtitle: limit.subtitle
            FocusPicker {
                objectName: "limitPicker"
                text: "Daily limit"
                width: limitTrigger.width; height: limitTrigger.height
                options: limit.options
                selectedId: limit.selectedId
                topActionTitle: limit.topActionTitle
                onChosen: (id) => limit.selectDailyLimit(id)
                topAction: () => limit.cancelTomorrowsChange()
                PickerTrigger {
                    id: limitTrigger
                    label: limit.pickerLabel
                    locked: limit.locked
                    labelColor: limit.enabled ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.65)
                }
            }
        }
        Column {
            visible: limit.enabled
            width: parent.width
            spacing: 8
            Rectangle {
                width: parent.width; height: 6; radius: Theme.radiusTiny
                color: Theme.glassFillRaised
                Rectangle {
                    objectName: "limitBar"
                    height: parent.height; radius: Theme.radiusTiny
                    width: limit.fillWidth(parent.width, limit.progress, 8)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: limit.reached ? Theme.accent : Theme.alpha(Theme.accent, 0.85) }
                        GradientStop { position: 1; color: limit.reached ? Theme.hex("F59B69") : Theme.accent }
                    }
                    Behavior on width { enabled: !Theme.reduceMotion; NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
                }
            }
            Item {
                width: parent.width
                height: tag.height
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: limit.usageText
                    size: Theme.fontFootnote
                    color: limit.reached ? Theme.accent : Theme.alpha(Theme.textOnSky, 0.62)
                }
                Rectangle {
                    id: tag
                    anchors.right: parent.right
                    width: tagText.implicitWidth + 18
                    height: tagText.implicitHeight + 6
                    radius: height / 2
                    color: limit.reached ? Theme.accent : "transparent"
                    KitText {
                        id: tagText
                        anchors.centerIn: parent
                        text: limit.tagText
                        size: Theme.fontCaption
                        weight: Font.DemiBold
                        color: limit.reached ? Theme.navy : strict.active ? Theme.alpha(Theme.accent, 0.85) : Theme.textOnSkyMuted
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.07) }
        Item {
            objectName: "limitAppsRow"
            width: parent.width
            height: Math.max(limitAppsButton.height, 24)
            AppIcons { id: limitIcons; apps: limit.apps; visible: limit.apps.length > 0; anchors.verticalCenter: parent.verticalCenter }
            KitText {
                anchors.left: limitIcons.visible ? limitIcons.right : parent.left
                anchors.leftMargin: limitIcons.visible ? 10 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: limit.appsText
                color: Theme.alpha(Theme.textOnSky, 0.82)
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: limit.showDailyLimitApps() }
            CapsuleButton {
                id: limitAppsButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: limit.showDailyLimitApps()
                text: limit.appsButtonText
                leftPadding: limit.appsLocked ? 18 : 0
                FocusIcon { visible: limit.appsLocked; name: "ScreenLock3D"; size: 14; x: 8; anchors.verticalCenter: parent.verticalCenter }
                hPadding: 10; vPadding: 5
            }
        }
    }

    FocusCard {
        objectName: "cooldownCard"
        padding: 18
        Repeater {
            model: [
                { icon: "PlanClock3D", title: "Blocking cooldown", blocking: true },
                { icon: "PlanShield3D", title: "Protection cooldown", blocking: false }
            ]
            Column {
                width: parent.width
                Rectangle { visible: index > 0; width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.07) }
                FocusPicker {
                    objectName: modelData.blocking ? "blockingCooldownPicker" : "protectionCooldownPicker"
                    text: modelData.title
                    width: parent.width
                    height: cooldownRow.implicitHeight + 26
                    options: modelData.blocking ? cooldown.blockingOptions : cooldown.protectionOptions
                    selectedId: modelData.blocking ? cooldown.blockingSeconds : cooldown.protectionSeconds
                    onChosen: (id) => modelData.blocking ? cooldown.selectBlocking(id) : cooldown.selectProtection(id)
                    // The whole row opens the menu; the menu points at the pill.
                    anchorItem: cooldownTrigger
                    CardHeader {
                        id: cooldownRow
                        y: 13
                        width: parent.width
                        icon: modelData.icon
                        iconSize: 32
                        title: modelData.title
                        subtitle: modelData.blocking ? cooldown.blockingPendingLine : cooldown.protectionPendingLine
                        subtitleColor: Theme.accent
                        PickerTrigger {
                            id: cooldownTrigger
                            objectName: modelData.blocking ? "blockingCooldownTrigger" : "protectionCooldownTrigger"
                            label: modelData.blocking ? cooldown.blockingLabel : cooldown.protectionLabel
                        }
                    }
                }
            }
        }
    }

    FocusCard {
        objectName: "strictCard"
        tint: strict.active ? Theme.alpha(Theme.accent, 0.12) : Theme.alpha(Theme.midnight, 0.45)
        borderOpacity: strict.active ? 0.34 : 0.13
        outlineStart: strict.active ? Theme.alpha(Theme.accent, 0.55) : "transparent"
        outlineEnd: strict.active ? Theme.alpha(Theme.accent, 0.14) : "transparent"
        CardHeader {
            icon: "ScreenLock3D"
            iconSize: 38
            glow: strict.active
            title: "Strict mode"
            subtitle: strict.subtitle
            subtitleColor: strict.active ? Theme.alpha(Theme.accent, 0.85) : Theme.textOnSkyMuted
            Item {
                width: strict.active ? strictTag.width : strictSwitch.width
                height: strict.active ? strictTag.height : strictSwitch.height
                Rectangle {
                    id: strictTag
                    visible: strict.active
                    width: strictTagText.implicitWidth + 22
                    height: strictTagText.implicitHeight + 12
                    radius: height / 2
                    color: Theme.accent
                    KitText { id: strictTagText; anchors.centerIn: parent; text: strict.statusText; size: Theme.fontFootnote; weight: Font.Bold; color: Theme.navy }
                }
                PeachToggle {
                    id: strictSwitch
                    objectName: "strictSwitch"
                    visible: !strict.active
                    text: "Strict mode"
                    checked: strict.active
                    onToggled: (on) => strict.requestStrictMode(on)
                }
            }
        }
    }
}
