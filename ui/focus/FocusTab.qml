import QtQuick
import Quorvanel.Style
import Quorvanel.Focus
import Quorvanel.Website

// The Focus tab: what blocks now, the app-blocking switch with the chosen
// apps, and adult sites.
Column {
    id: tab
    required property FocusScreenModel screen
    spacing: 16

    ActiveBlockCardModel { id: active; screen: tab.screen }
    AppBlockingCardModel { id: apps; screen: tab.screen }
    AdultSitesCardModel { id: adult; screen: tab.screen }

    FocusCard {
        objectName: "activeBlockCard"
        visible: active.visible
        radius: Theme.radiusHero
        padding: 20
        spacing: 14
        tint: Theme.alpha(Theme.accent, 0.11)
        borderOpacity: 0.18
        shimmer: true
        Item {
            width: parent.width
            height: Math.max(titleRow.height, endText.implicitHeight)
            Row {
                id: titleRow
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Rectangle { width: 8; height: 8; radius: Theme.radiusTiny; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                KitText { text: active.title; size: Theme.fontSubhead; weight: Font.DemiBold; color: Theme.alpha(Theme.textOnSky, 0.9) }
            }
            KitText {
                id: endText
                objectName: "activeEndText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: active.endText
                size: active.untilOff ? Theme.fontSubhead : 24
                weight: Font.Bold
                color: Theme.accent
            }
        }
        Item {
            width: parent.width
            height: Math.max(summaryColumn.implicitHeight, 26)
            AppIcons {
                id: blockedIcons
                apps: active.blockedApps
                iconSize: 26
                visible: active.blockedApps.length > 0
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: summaryColumn
                anchors.left: blockedIcons.visible ? blockedIcons.right : parent.left
                anchors.leftMargin: blockedIcons.visible ? 12 : 0
                anchors.right: detailsButton.visible ? detailsButton.left : parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KitText { text: active.summary; size: Theme.fontCallout; weight: Font.DemiBold; width: parent.width }
                KitText {
                    objectName: "activeStatusText"
                    text: active.status
                    size: Theme.fontFootnote
                    color: Theme.alpha(Theme.textOnSky, 0.58)
                    width: parent.width
                    wrapMode: Text.Wrap
                    elide: Text.ElideNone
                }
            }
            CapsuleButton {
                id: detailsButton
                objectName: "detailsButton"
                visible: active.hasDetails
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: tab.screen.showActiveDetails ? "Hide" : "Details"
                accessibleName: tab.screen.showActiveDetails ? "Hide details" : "Show details"
                trailingSymbol: tab.screen.showActiveDetails ? "chevron-up" : "chevron-down"
                textColor: Theme.alpha(Theme.textOnSky, 0.8)
                color: Theme.glassFillRaised
                hPadding: 10
                onClicked: tab.screen.toggleActiveDetails()
            }
        }
        Column {
            visible: active.hasDetails && tab.screen.showActiveDetails
            width: parent.width
            spacing: 8
            Rectangle { width: parent.width; height: 1; color: Theme.glassFillRaised }
            Repeater {
                model: active.scheduleRows
                RunningRow {
                    width: parent.width
                    icon: modelData.icon
                    text: modelData.text
                    until: modelData.until
                    CapsuleButton {
                        text: "Edit"; fontSize: Theme.fontCaption; color: "transparent"; hPadding: 4
                        accessibleName: "Edit schedule " + modelData.text
                        onClicked: tab.screen.editSchedule(modelData.id)
                    }
                }
            }
            Repeater {
                model: active.quickBlockRows
                RunningRow {
                    width: parent.width
                    icon: "ScreenHourglass3D"
                    text: modelData.text
                    until: modelData.until
                    CapsuleButton {
                        objectName: "addAppsButton"
                        text: "+ Apps"; fontSize: Theme.fontCaption; color: "transparent"; hPadding: 4
                        onClicked: tab.screen.addAppsToQuickBlock(modelData.id)
                    }
                    FocusPicker {
                        objectName: "extendPicker"
                        options: active.extendOptions
                        selectedId: 15
                        width: extendLabel.width; height: extendLabel.height
                        text: "Extend"
                        onChosen: (id) => active.extend(modelData.id, id)
                        Rectangle {
                            id: extendLabel
                            width: extendText.implicitWidth + 16
                            height: extendText.implicitHeight + 6
                            radius: height / 2
                            color: Theme.glassFillRaised
                            KitText {
                                id: extendText
                                anchors.centerIn: parent
                                text: "Extend"; size: Theme.fontCaption; weight: Font.DemiBold
                                color: Theme.alpha(Theme.textOnSky, 0.82)
                            }
                        }
                    }
                }
            }
        }
    }

    FocusCard {
        objectName: "appBlockingCard"
        tint: Theme.alpha(Theme.midnight, 0.45)
        CardHeader {
            icon: "ScreenApps3D"
            glow: apps.isOn
            title: "App blocking"
            subtitle: apps.statusText
            subtitleBold: apps.statusEmphasised
            subtitleColor: apps.statusEmphasised ? Theme.accent : Theme.textOnSkyMuted
            PeachToggle {
                objectName: "appBlockingSwitch"
                text: "App blocking"
                checked: apps.isOn
                onToggled: (on) => apps.setAppBlocking(on)
            }
        }
        Item { width: 1; height: 14 }
        Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.textOnSky, 0.07) }
        Item { width: 1; height: 12 }
        Item {
            objectName: "chosenAppsRow"
            width: parent.width
            height: Math.max(chooseApps.height, 24)
            AppIcons { id: chosenIcons; apps: apps.chosenApps; visible: apps.chosenApps.length > 0; anchors.verticalCenter: parent.verticalCenter }
            KitText {
                anchors.left: chosenIcons.visible ? chosenIcons.right : parent.left
                anchors.leftMargin: chosenIcons.visible ? 10 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: apps.chosenAppsText
                color: Theme.alpha(Theme.textOnSky, 0.62)
            }
            // The whole row opens the list; its button is the Tab stop.
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tab.screen.showBlocklist = true }
            CapsuleButton { id: chooseApps; objectName: "chooseAppsButton"; text: "Choose apps"; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; onClicked: tab.screen.showBlocklist = true }
        }
    }

    FocusCard {
        objectName: "adultSitesCard"
        spacing: 10
        CardHeader {
            icon: "Adult18Crossed3D"
            glow: adult.isOn
            title: "Adult sites"
            subtitle: adult.statusText
            subtitleBold: adult.statusEmphasised
            subtitleColor: adult.statusWarning ? Theme.gold : adult.statusEmphasised ? Theme.accent : Theme.textOnSkyMuted
            PeachToggle {
                objectName: "adultSitesSwitch"
                text: "Adult sites"
                checked: adult.isOn
                onToggled: (on) => adult.setAdultSitesOn(on)
            }
        }
        Row {
            x: 48
            spacing: 14
            CapsuleButton { visible: adult.showTurnOffButton; text: "Turn off or keep blocking"; color: "transparent"; hPadding: 0; onClicked: adult.openTurnOff() }
            CapsuleButton { visible: adult.showRelaunchButton; text: adult.relaunchTitle; color: "transparent"; hPadding: 0; onClicked: adult.relaunchFromProgramsFolder() }
        }
        FilterWarningCard { compact: true }
    }
}
