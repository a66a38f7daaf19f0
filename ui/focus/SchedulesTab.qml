import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// The Schedules tab: every schedule with its hours, days and apps, which of
// them block now, and the way to presets, a new one, editing and removing.
Column {
    id: tab
    required property FocusScreenModel screen
    spacing: 18

    SchedulesTabModel { id: schedules; screen: tab.screen }

    Item {
        width: parent.width
        height: Math.max(headerTexts.implicitHeight, 34)
        Column {
            id: headerTexts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            KitText { text: "Schedules"; size: Theme.fontTitle3; weight: Font.Bold }
            KitText { text: "Each schedule blocks its own apps on repeat."; size: Theme.fontFootnote; color: Theme.textOnSkyMuted }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            CapsuleButton {
                objectName: "presetsButton"
                text: "Presets"; textColor: Theme.alpha(Theme.textOnSky, 0.9); color: Theme.alpha(Theme.midnightRaised, 0.55)
                border.color: Theme.alpha(Theme.textOnSky, 0.16); fontSize: Theme.fontBody; vPadding: 8; leftPadding: 22
                onClicked: schedules.openPresets()
                Image {
                    objectName: "presetsImage"
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: Theme.image("ZuzezavOvaz3I")
                    sourceSize: Qt.size(36, 36)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }
            CapsuleButton {
                objectName: "newScheduleButton"
                text: "New"; textColor: Theme.navy; color: Theme.accent; fontSize: Theme.fontBody; vPadding: 8; leftPadding: 16
                // The plus symbol's two strokes, in the label's navy.
                Item {
                    x: 11
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; radius: height / 2; color: Theme.navy }
                    Rectangle { anchors.centerIn: parent; width: 2; height: parent.height; radius: width / 2; color: Theme.navy }
                }
                onClicked: schedules.openNew()
            }
        }
    }

    FocusCard {
        objectName: "emptySchedules"
        visible: schedules.isEmpty
        padding: 28
        spacing: 10
        tint: Theme.alpha(Theme.midnight, 0.42)
        FocusIcon { name: "PlanClock3D"; size: 56; anchors.horizontalCenter: parent.horizontalCenter }
        KitText { text: "No schedules yet"; size: Theme.fontHeadline; weight: Font.Bold; anchors.horizontalCenter: parent.horizontalCenter }
        KitText {
            text: "Automate focus windows like Morning Focus or Sleep Mode, each with its own apps."
            color: Theme.textOnSkyMuted; width: parent.width; horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap; elide: Text.ElideNone
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            CapsuleButton { text: "Browse presets"; textColor: Theme.navy; color: Theme.accent; fontSize: Theme.fontBody; vPadding: 8; onClicked: schedules.openPresets() }
            CapsuleButton { text: "Create custom"; textColor: Theme.alpha(Theme.textOnSky, 0.88); color: Theme.glassFillRaised; fontSize: Theme.fontBody; vPadding: 8; onClicked: schedules.openNew() }
        }
    }

    Repeater {
        model: schedules.rows
        HoverLift {
            width: parent.width
            cornerRadius: Theme.radiusLarge
            FocusCard {
                objectName: "scheduleRow" + index
                radius: Theme.radiusLarge
                padding: 16
                tint: modelData.running ? Theme.alpha(Theme.accent, 0.09) : Theme.alpha(Theme.midnight, 0.45)
                borderOpacity: modelData.running ? 0.24 : 0.13
                Item {
                    width: parent.width
                    height: Math.max(rowTexts.implicitHeight, 40)
                    Rectangle {
                        visible: modelData.running
                        anchors.centerIn: rowIcon
                        width: 46; height: 46; radius: Theme.radiusCard
                        color: Theme.alpha(Theme.accent, 0.2)
                    }
                    FocusIcon { id: rowIcon; name: modelData.icon; size: 38; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        id: rowTexts
                        anchors.left: rowIcon.right; anchors.leftMargin: 12
                        anchors.right: rowButtons.left; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Row {
                            spacing: 8
                            KitText { text: modelData.name; size: Theme.fontSubhead; weight: Font.Bold }
                            ActiveNowBadge {
                                visible: modelData.running
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        KitText {
                            text: modelData.hoursLine
                            size: Theme.fontFootnote
                            color: modelData.running ? Theme.alpha(Theme.accent, 0.9) : Theme.textOnSkyMuted
                            width: parent.width
                        }
                        Row {
                            spacing: 6
                            width: parent.width
                            AppIcons { apps: modelData.apps; maxShown: 4; iconSize: 18; visible: modelData.apps.length > 0 }
                            KitText { text: modelData.appsText; size: Theme.fontFootnote; color: Theme.alpha(Theme.textOnSky, 0.62) }
                        }
                    }
                    Row {
                        id: rowButtons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        CapsuleButton { text: "Edit"; accessibleName: "Edit " + modelData.name; anchors.verticalCenter: parent.verticalCenter; onClicked: schedules.edit(modelData.id) }
                        FilledButton {
                            objectName: "removeSchedule" + index
                            width: 34; height: 34; radius: Theme.radiusPanel
                            color: Theme.alpha(Theme.textOnSky, 0.05)
                            accessibleName: "Remove " + modelData.name
                            FocusIcon {
                                anchors.centerIn: parent
                                name: modelData.locked ? "ScreenLock3D" : "PlanHand3D"
                                opacity: modelData.locked ? 0.95 : 0.72
                                size: 18
                            }
                            onClicked: schedules.remove(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
