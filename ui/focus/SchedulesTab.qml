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
            FocusText { text: "Schedules"; size: 18; weight: Font.Bold }
            FocusText { text: "Each schedule blocks its own apps on repeat."; size: 12; color: Theme.alpha("white", 0.48) }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Capsule {
                objectName: "presetsButton"
                text: "Presets"; textColor: Theme.alpha("white", 0.9); color: Theme.alpha(Theme.hex("1B224B"), 0.55)
                border.color: Theme.alpha("white", 0.16); fontSize: 13; vPadding: 8; leftPadding: 22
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
            Capsule {
                objectName: "newScheduleButton"
                text: "New"; textColor: Theme.navy; color: Theme.accent; fontSize: 13; vPadding: 8; leftPadding: 16
                // The plus symbol's two strokes, in the label's navy.
                Item {
                    x: 11
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; radius: 1; color: Theme.navy }
                    Rectangle { anchors.centerIn: parent; width: 2; height: parent.height; radius: 1; color: Theme.navy }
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
        tint: Theme.alpha(Theme.hex("14193A"), 0.42)
        FocusIcon { name: "PlanClock3D"; size: 56; anchors.horizontalCenter: parent.horizontalCenter }
        FocusText { text: "No schedules yet"; size: 16; weight: Font.Bold; anchors.horizontalCenter: parent.horizontalCenter }
        FocusText {
            text: "Automate focus windows like Morning Focus or Sleep Mode, each with its own apps."
            color: Theme.alpha("white", 0.5); width: parent.width; horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap; elide: Text.ElideNone
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Capsule { text: "Browse presets"; textColor: Theme.navy; color: Theme.accent; fontSize: 13; vPadding: 8; onClicked: schedules.openPresets() }
            Capsule { text: "Create custom"; textColor: Theme.alpha("white", 0.88); color: Theme.alpha("white", 0.08); fontSize: 13; vPadding: 8; onClicked: schedules.openNew() }
        }
    }

    Repeater {
        model: schedules.rows
        FocusCard {
            objectName: "scheduleRow" + index
            radius: 20
            padding: 16
            tint: modelData.running ? Theme.alpha(Theme.accent, 0.09) : Theme.alpha(Theme.hex("14193A"), 0.45)
            borderOpacity: modelData.running ? 0.24 : 0.13
            Item {
                width: parent.width
                height: Math.max(rowTexts.implicitHeight, 40)
                Rectangle {
                    visible: modelData.running
                    anchors.centerIn: rowIcon
                    width: 46; height: 46; radius: 23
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
                        FocusText { text: modelData.name; size: 15; weight: Font.Bold }
                        Rectangle {
                            visible: modelData.running
                            width: badgeRow.implicitWidth + 14; height: 18; radius: 9
                            color: Theme.alpha("white", 0.1)
                            anchors.verticalCenter: parent.verticalCenter
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 4
                                Rectangle { width: 6; height: 6; radius: 3; color: Theme.success; anchors.verticalCenter: parent.verticalCenter }
                                FocusText { text: "active now"; size: 10; weight: Font.DemiBold }
                            }
                        }
                    }
                    FocusText {
                        text: modelData.hoursLine
                        size: 12
                        color: modelData.running ? Theme.alpha(Theme.accent, 0.9) : Theme.alpha("white", 0.5)
                        width: parent.width
                    }
                    Row {
                        spacing: 6
                        width: parent.width
                        AppIcons { apps: modelData.apps; maxShown: 4; iconSize: 18; visible: modelData.apps.length > 0 }
                        FocusText { text: modelData.appsText; size: 12; color: Theme.alpha("white", 0.62) }
                    }
                }
                Row {
                    id: rowButtons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Capsule { text: "Edit"; anchors.verticalCenter: parent.verticalCenter; onClicked: schedules.edit(modelData.id) }
                    FilledButton {
                        objectName: "removeSchedule" + index
                        width: 34; height: 34; radius: 17
                        color: Theme.alpha("white", 0.05)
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
