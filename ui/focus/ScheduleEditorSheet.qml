import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// The schedule editor: name, hours, days and apps; refusals in one line.
SheetPanel {
    id: root
    property alias existingId: editor.existingId
    property alias seedIndex: editor.seedIndex
    property alias hasBack: editor.hasBack
    readonly property ScheduleEditorModel editorModel: editor
    signal saved(string id)
    signal dismissed()
    signal back()

    width: 500
    height: 620
    padding: 24
    spacing: 14

    ScheduleEditorModel {
        id: editor
        onSaved: (id) => root.saved(id)
        onDismissRequested: root.dismissed()
        onBackRequested: root.back()
        onHourRefused: (isStart) => (isStart ? startShake : endShake).restart()
    }
    Component.onCompleted: editor.load()

    Row {
        id: header
        spacing: 12
        FilledButton {
            visible: editor.hasBack
            width: 32; height: 32; radius: 16
            color: Theme.alpha("white", 0.08)
            Image { anchors.centerIn: parent; source: Theme.image("symbol-chevron-left"); width: 15; height: 15; sourceSize: Qt.size(30, 30); opacity: 0.95; smooth: true; Accessible.ignored: true }
            onClicked: editor.cancel()
            text: "Back"
        }
        Column {
            spacing: 2
            FocusText { text: editor.title; size: 20; weight: Font.Bold }
            FocusText { text: "Adjust times, days, and the exact apps this schedule blocks."; size: 12; color: Theme.alpha("white", 0.5) }
        }
    }

    Flickable {
        width: parent.width
        // The rest of the sheet: the error line and the footer stay in view.
        height: root.height - 2 * root.padding - header.height - footer.height - 2 * root.spacing
                - (errorLine.visible ? errorLine.height + root.spacing : 0)
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: form
            width: parent.width
            spacing: 14
            Caption { text: "NAME" }
            Rectangle {
                width: parent.width; height: 38; radius: 10
                color: Theme.alpha("white", 0.05); border.color: Theme.alpha("white", 0.08)
                KitTextField {
                    id: nameField
                    objectName: "nameField"
                    placeholderText: "e.g. Morning Focus"
                    anchors.fill: parent; anchors.leftMargin: 12; anchors.rightMargin: 12
                    verticalAlignment: TextInput.AlignVCenter
                    color: "white"; font.family: Theme.fontFamily; font.pixelSize: 14
                    text: editor.name
                    onTextEdited: editor.name = text
                    FocusText { visible: nameField.text === ""; text: "e.g. Morning Focus"; color: Theme.alpha("white", 0.35); anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Rectangle {
                objectName: "restrictionBanner"
                // A refusal in the error line says the same thing: one
                // warning at a time.
                visible: editor.bannerText !== "" && editor.errorMessage === ""
                width: parent.width
                height: bannerLabel.implicitHeight + 20
                radius: 12
                color: Theme.alpha(Theme.accent, 0.10)
                border.color: Theme.alpha(Theme.accent, 0.28)
                Image { id: bannerLock; x: 12; source: Theme.image("ScreenLock3D"); width: 20; height: 20; sourceSize: Qt.size(40, 40); anchors.verticalCenter: parent.verticalCenter }
                FocusText {
                    id: bannerLabel
                    anchors.left: bannerLock.right; anchors.leftMargin: 10
                    anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.bannerText; size: 12; color: Theme.accent
                    wrapMode: Text.Wrap; elide: Text.ElideNone
                }
            }
            Row {
                width: parent.width
                spacing: 14
                Repeater {
                    model: [{ caption: "FROM", start: true }, { caption: "UNTIL", start: false }]
                    Column {
                        width: (form.width - 14) / 2
                        spacing: 6
                        transform: Translate { x: modelData.start ? startShake.offset : endShake.offset }
                        Caption { text: modelData.caption }
                        FocusPicker {
                            objectName: modelData.start ? "startHourPicker" : "endHourPicker"
                            width: parent.width; height: 40
                            options: editor.hourOptions
                            selectedId: modelData.start ? editor.startHour : editor.endHour
                            onChosen: (id) => editor.selectHour(id, modelData.start)
                            Item {
                                width: parent.width; height: 40
                                GlassSurface { anchors.fill: parent; radius: 12; tint: Theme.alpha(Theme.hex("1B224C"), 0.55); borderOpacity: 0.18 }
                                FocusIcon { id: clock; x: 12; name: "PlanClock3D"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                                FocusText {
                                    anchors.left: clock.right; anchors.leftMargin: 8; anchors.verticalCenter: parent.verticalCenter
                                    text: editor.hourOptions[modelData.start ? editor.startHour : editor.endHour].label
                                    weight: Font.Bold; size: 14
                                }
                                FocusText { text: "⇅"; color: Theme.alpha("white", 0.48); anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
            Caption { text: "DAYS" }
            Row {
                width: parent.width
                spacing: 8
                Repeater {
                    model: editor.dayChips
                    FilledButton {
                        objectName: "day" + modelData.day
                        width: (form.width - 6 * 8) / 7; height: 34; radius: 17
                        color: modelData.selected ? Theme.peach : Theme.hex("1A214C")
                        FocusText { anchors.centerIn: parent; text: modelData.label; weight: Font.Bold; color: modelData.selected ? Theme.navy : Theme.alpha("white", 0.45) }
                        onClicked: editor.toggleDay(modelData.day)
                        text: modelData.label
                        arrowsMoveFocus: true
                        accessibleRole: Accessible.CheckBox
                        checked: modelData.selected
                        accessibleCheckable: true
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 8
                Item {
                    width: parent.width; height: 16
                    Caption { text: "APPS FOR THIS SCHEDULE" }
                    FocusText { anchors.right: parent.right; text: editor.selectedCountText; size: 12; weight: Font.DemiBold; color: editor.selectedCount > 0 ? Theme.accent : Theme.alpha("white", 0.45) }
                }
                Rectangle {
                    width: parent.width; height: 34; radius: 10
                    color: Theme.alpha("white", 0.05)
                    KitTextField {
                        id: searchField
                        placeholderText: "Search apps"
                        anchors.fill: parent; anchors.leftMargin: 32; anchors.rightMargin: 12
                        verticalAlignment: TextInput.AlignVCenter
                        color: "white"; font.family: Theme.fontFamily; font.pixelSize: 13
                        onTextEdited: editor.search = text
                        FocusText { visible: searchField.text === ""; text: "Search apps"; color: Theme.alpha("white", 0.35); anchors.verticalCenter: parent.verticalCenter }
                    }
                    Image { x: 12; anchors.verticalCenter: parent.verticalCenter; source: Theme.image("symbol-magnifying-glass"); width: 14; height: 14; sourceSize: Qt.size(28, 28); opacity: 0.45; smooth: true }
                }
                Column {
                    width: parent.width
                    spacing: 5
                    Repeater {
                        model: editor.filteredApps
                        FilledButton {
                            objectName: "app_" + modelData.id
                            width: parent.width; height: 36; radius: 10
                            color: modelData.selected ? Theme.alpha("white", 0.08) : Theme.alpha("white", 0.02)
                            AppIcons { x: 10; apps: [modelData]; maxShown: 1; iconSize: 22; anchors.verticalCenter: parent.verticalCenter }
                            Row {
                                x: 42; spacing: 8
                                anchors.verticalCenter: parent.verticalCenter
                                FocusText { text: modelData.name; anchors.verticalCenter: parent.verticalCenter }
                                Rectangle {
                                    visible: modelData.webApp
                                    width: webText.implicitWidth + 12; height: 16; radius: 8
                                    color: Theme.alpha("white", 0.08)
                                    anchors.verticalCenter: parent.verticalCenter
                                    FocusText { id: webText; anchors.centerIn: parent; text: "WEB APP"; size: 9; weight: Font.Bold; color: Theme.alpha("white", 0.55) }
                                }
                            }
                            Item {
                                anchors.right: parent.right; anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18; height: 18
                                Image { visible: modelData.locked; anchors.fill: parent; source: visible ? Theme.image("ScreenLock3D") : ""; sourceSize: Qt.size(36, 36) }
                                Rectangle {
                                    visible: !modelData.locked
                                    anchors.fill: parent; radius: 9
                                    color: modelData.selected ? Theme.accent : "transparent"
                                    border.color: modelData.selected ? Theme.accent : Theme.alpha("white", 0.35)
                                    border.width: 1.5
                                    FocusText { visible: modelData.selected; anchors.centerIn: parent; text: "✓"; size: 11; weight: Font.Bold; color: Theme.ink }
                                }
                            }
                            onClicked: editor.toggleApp(modelData.id)
                            text: modelData.name
                            accessibleRole: Accessible.CheckBox
                            checked: modelData.selected
                            accessibleCheckable: true
                        }
                    }
                }
            }
        }
    }

    FocusText {
        id: errorLine
        objectName: "editorError"
        visible: editor.errorMessage !== ""
        text: editor.errorMessage
        color: Theme.accent
        width: parent.width
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }

    Row {
        id: footer
        width: parent.width
        spacing: 10
        FilledButton {
            visible: editor.isEditing
            width: 84; height: 44; radius: 12
            color: Theme.alpha("white", 0.06)
            FocusText { anchors.centerIn: parent; text: "Delete"; weight: Font.DemiBold; color: editor.deleteGreyed ? Theme.alpha("white", 0.35) : Theme.hex("f56565") }
            onClicked: editor.deleteSchedule()
            text: "Delete"
        }
        FilledButton {
            width: (parent.width - (editor.isEditing ? 94 : 0) - 10) / 2; height: 44; radius: 12
            color: Theme.alpha("white", 0.06)
            FocusText { anchors.centerIn: parent; text: "Cancel"; weight: Font.DemiBold }
            onClicked: editor.cancel()
            text: "Cancel"
        }
        FilledButton {
            objectName: "saveSchedule"
            width: (parent.width - (editor.isEditing ? 94 : 0) - 10) / 2; height: 44; radius: 12
            color: Theme.accent
            FocusText { anchors.centerIn: parent; text: editor.saveTitle; weight: Font.Bold; color: Theme.ink }
            onClicked: editor.save()
            text: editor.saveTitle
        }
    }

    Shake { id: startShake }
    Shake { id: endShake }
}
