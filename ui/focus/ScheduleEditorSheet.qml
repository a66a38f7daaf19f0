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
            width: 32; height: 32; radius: Theme.radiusPanel
            color: Theme.glassFillRaised
            Image { anchors.centerIn: parent; source: Theme.image("symbol-chevron-left"); width: 15; height: 15; sourceSize: Qt.size(30, 30); opacity: 0.95; smooth: true; Accessible.ignored: true }
            onClicked: editor.cancel()
            text: "Back"
        }
        Column {
            spacing: 2
            KitText { text: editor.title; size: Theme.fontHeading; weight: Font.Bold; heading: true }
            KitText { text: "Adjust times, days, and the exact apps this schedule blocks."; size: Theme.fontFootnote; color: Theme.textOnSkyMuted }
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
            SectionCaption { text: "NAME" }
            Rectangle {
                width: parent.width; height: 38; radius: Theme.radiusChip
                color: Theme.alpha(Theme.textOnSky, 0.05); border.color: Theme.glassFillRaised
                KitTextField {
                    id: nameField
                    frame: parent
                    objectName: "nameField"
                    placeholderText: "e.g. Morning Focus"
                    anchors.fill: parent; anchors.leftMargin: 12; anchors.rightMargin: 12
                    verticalAlignment: TextInput.AlignVCenter
                    color: Theme.textOnSky; font.family: Theme.fontFamily; font.pixelSize: Theme.fontCallout
                    text: editor.name
                    onTextEdited: editor.name = text
                    KitText { visible: nameField.text === ""; text: "e.g. Morning Focus"; color: Theme.textOnSkyMuted; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                }
            }
            Rectangle {
                objectName: "restrictionBanner"
                // A refusal in the error line says the same thing: one
                // warning at a time.
                visible: editor.bannerText !== "" && editor.errorMessage === ""
                width: parent.width
                height: bannerLabel.implicitHeight + 20
                radius: Theme.radiusRow
                color: Theme.alpha(Theme.accent, 0.10)
                border.color: Theme.alpha(Theme.accent, 0.28)
                Image { id: bannerLock; x: 12; source: Theme.image("ScreenLock3D"); width: 20; height: 20; sourceSize: Qt.size(40, 40); anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    id: bannerLabel
                    anchors.left: bannerLock.right; anchors.leftMargin: 10
                    anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.bannerText; size: Theme.fontFootnote; color: Theme.accent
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
                        SectionCaption { text: modelData.caption }
                        FocusPicker {
                            objectName: modelData.start ? "startHourPicker" : "endHourPicker"
                            text: modelData.start ? "From" : "Until"
                            width: parent.width; height: 40
                            options: editor.hourOptions
                            selectedId: modelData.start ? editor.startHour : editor.endHour
                            onChosen: (id) => editor.selectHour(id, modelData.start)
                            Item {
                                width: parent.width; height: 40
                                GlassSurface { anchors.fill: parent; radius: Theme.radiusRow; tint: Theme.alpha(Theme.midnightRaised, 0.55); borderOpacity: 0.18 }
                                FocusIcon { id: clock; x: 12; name: "PlanClock3D"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                                KitText {
                                    anchors.left: clock.right; anchors.leftMargin: 8; anchors.verticalCenter: parent.verticalCenter
                                    text: editor.hourOptions[modelData.start ? editor.startHour : editor.endHour].label
                                    weight: Font.Bold; size: Theme.fontCallout
                                }
                                Symbol { name: "chevron-up-down"; size: 13; opacity: 0.55; anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
            SectionCaption { text: "DAYS" }
            Row {
                width: parent.width
                spacing: 8
                Repeater {
                    model: editor.dayChips
                    FilledButton {
                        objectName: "day" + modelData.day
                        width: (form.width - 6 * 8) / 7; height: 34; radius: Theme.radiusPanel
                        color: modelData.selected ? Theme.peach : Theme.midnightRaised
                        KitText { anchors.centerIn: parent; text: modelData.label; weight: Font.Bold; color: modelData.selected ? Theme.navy : Theme.textOnSkyMuted }
                        onClicked: editor.toggleDay(modelData.day)
                        text: modelData.label
                        accessibleName: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"][modelData.day]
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
                    SectionCaption { text: "APPS FOR THIS SCHEDULE" }
                    KitText { anchors.right: parent.right; text: editor.selectedCountText; size: Theme.fontFootnote; weight: Font.DemiBold; color: editor.selectedCount > 0 ? Theme.accent : Theme.textOnSkyMuted }
                }
                Rectangle {
                    width: parent.width; height: 34; radius: Theme.radiusChip
                    color: Theme.alpha(Theme.textOnSky, 0.05)
                    KitTextField {
                        id: searchField
                        frame: parent
                        placeholderText: "Search apps"
                        anchors.fill: parent; anchors.leftMargin: 32; anchors.rightMargin: 12
                        verticalAlignment: TextInput.AlignVCenter
                        color: Theme.textOnSky; font.family: Theme.fontFamily; font.pixelSize: Theme.fontBody
                        onTextEdited: editor.search = text
                        KitText { visible: searchField.text === ""; text: "Search apps"; color: Theme.textOnSkyMuted; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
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
                            width: parent.width; height: 36; radius: Theme.radiusChip
                            color: modelData.selected ? Theme.glassFillRaised : Theme.alpha(Theme.textOnSky, 0.02)
                            AppIcons { x: 10; apps: [modelData]; maxShown: 1; iconSize: 22; anchors.verticalCenter: parent.verticalCenter }
                            Row {
                                x: 42; spacing: 8
                                anchors.verticalCenter: parent.verticalCenter
                                KitText { text: modelData.name; anchors.verticalCenter: parent.verticalCenter }
                                Rectangle {
                                    visible: modelData.webApp
                                    width: webText.implicitWidth + 12; height: 16; radius: Theme.radiusSmall
                                    color: Theme.glassFillRaised
                                    anchors.verticalCenter: parent.verticalCenter
                                    KitText { id: webText; anchors.centerIn: parent; text: "WEB APP"; size: Theme.fontMicro; weight: Font.Bold; color: Theme.textOnSkyMuted }
                                }
                            }
                            CheckMark {
                                anchors.right: parent.right; anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                checked: modelData.selected
                                locked: modelData.locked
                                tickColor: Theme.ink
                                ringColor: Theme.alpha(Theme.textOnSky, 0.35)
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

    KitText {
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
            width: 84; height: 44; radius: Theme.radiusRow
            color: Theme.glassFill
            KitText { anchors.centerIn: parent; text: "Delete"; weight: Font.DemiBold; color: editor.deleteGreyed ? Theme.textOnSkyMuted : Theme.alert }
            onClicked: editor.deleteSchedule()
            text: "Delete"
        }
        FilledButton {
            width: (parent.width - (editor.isEditing ? 94 : 0) - 10) / 2; height: 44; radius: Theme.radiusRow
            color: Theme.glassFill
            KitText { anchors.centerIn: parent; text: "Cancel"; weight: Font.DemiBold }
            onClicked: editor.cancel()
            text: "Cancel"
        }
        FilledButton {
            objectName: "saveSchedule"
            width: (parent.width - (editor.isEditing ? 94 : 0) - 10) / 2; height: 44; radius: Theme.radiusRow
            color: Theme.accent
            KitText { anchors.centerIn: parent; text: editor.saveTitle; weight: Font.Bold; color: Theme.ink }
            onClicked: editor.save()
            text: editor.saveTitle
        }
    }

    Shake { id: startShake }
    Shake { id: endShake }

    // The small capitals over each part of the form.
    component SectionCaption: KitText {
        size: Theme.fontCaption
        weight: Font.DemiBold
        font.letterSpacing: 1.5
        color: Theme.alpha(Theme.textOnSky, 0.6)
    }
}
