import QtQuick
import Quorvanel.Style
import Quorvanel.Focus
import Quorvanel.Website
import Quorvanel.Blocklist

// The blocking page: header with back button, strict badge and tabs, the
// selected tab, the hint and Start at the bottom, and the sheets, alerts and
// overlays the model opens. Hosted embedded in the main window or as a sheet.
Item {
    id: page
    property bool embeddedInWindow: false
    readonly property FocusScreenModel screen: model
    signal closed()

    implicitWidth: 1100
    implicitHeight: 720
    focus: true

    FocusScreenModel {
        id: model
        embeddedInWindow: page.embeddedInWindow
        onCloseRequested: page.closed()
    }
    Component.onCompleted: { model.appear(); page.forceActiveFocus() }
    Component.onDestruction: model.disappear()
    Keys.onEscapePressed: model.closeTopmost()

    // Background: the sky with its stars and snow when embedded (the window's
    // own shows through where the window has one), ink as a sheet.
    property bool windowSkyBehind: false
    SkyBackground {
        anchors.fill: parent
        visible: page.embeddedInWindow && !page.windowSkyBehind
    }
    Rectangle {
        anchors.fill: parent
        visible: !page.embeddedInWindow
        color: Theme.ink
    }
    // The aurora: a soft glow, warm while something blocks.
    AmbientAurora {
        width: page.width
        height: page.height * 0.8
        isActive: model.isAnythingBlocking
        Accessible.ignored: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: page.embeddedInWindow ? 94 : 74
        anchors.bottomMargin: footer.visible ? footer.height : 0
        contentHeight: tabColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: tabColumn
            width: Math.min(620, page.width - 56)
            x: (page.width - width) / 2
            y: 8
            Loader {
                width: parent.width
                sourceComponent: model.selectedTab === FocusScreenModel.FocusTab ? focusTab
                               : model.selectedTab === FocusScreenModel.SchedulesTab ? schedulesTab : rulesTab
            }
        }
    }
    Component { id: focusTab; FocusTab { screen: model } }
    Component { id: schedulesTab; SchedulesTab { screen: model } }
    Component { id: rulesTab; RulesTab { screen: model } }

    // Header.
    Item {
        id: header
        z: 50
        x: page.embeddedInWindow ? 86 : 22
        width: page.width - x - 22
        y: page.embeddedInWindow ? 12 : 16
        height: 42
        KitButton {
            id: backButton
            objectName: "backButton"
            height: 34
            width: page.embeddedInWindow ? backRow.implicitWidth + 24 : 34
            focusRadius: 17
            anchors.verticalCenter: parent.verticalCenter
            // In the window it goes Home, and says so.
            text: page.embeddedInWindow ? "Home" : "Back"
            onClicked: model.closeScreen()
            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusPanel
                color: Theme.alpha(Theme.midnight, 0.55)
                border.color: Theme.alpha(Theme.textOnSky, 0.16)
            }
            Row {
                id: backRow
                anchors.centerIn: parent
                spacing: 5
                Image { anchors.verticalCenter: parent.verticalCenter; source: Theme.image("symbol-chevron-left"); width: 15; height: 15; sourceSize: Qt.size(30, 30); opacity: 0.9; smooth: true }
                KitText { visible: page.embeddedInWindow; text: "Home"; weight: Font.DemiBold; color: Theme.alpha(Theme.textOnSky, 0.9); anchors.verticalCenter: parent.verticalCenter }
            }
        }
        SegmentedGlassBar {
            id: tabBar
            objectName: "tabBar"
            // Room for the bold Schedules label with its badge inside the
            // chosen segment.
            width: 360
            height: 42
            x: (page.width - width) / 2 - header.x
            readonly property var icons: ["PlanShield3D", "PlanClock3D", "ScreenLock3D"]
            readonly property var badgeColors: [Theme.gold, Theme.accent, Theme.accent]
            items: ["Focus", "Schedules", "Rules"]
            selectedIndex: model.selectedTab
            onSelected: (index) => model.selectTab(index)
            label: Component {
                Item {
                    id: cell
                    property var modelData
                    property bool highlighted
                    readonly property int index: tabBar.items.indexOf(modelData)
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        FocusIcon {
                            name: tabBar.icons[cell.index] || ""
                            size: 19
                            opacity: cell.highlighted ? 1 : 0.78
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        KitText {
                            text: cell.modelData === undefined ? "" : cell.modelData
                            size: Theme.fontBody
                            weight: cell.highlighted ? Font.Bold : Font.DemiBold
                            color: cell.highlighted ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.68)
                            anchors.verticalCenter: parent.verticalCenter
                            // The tab itself carries the name.
                            Accessible.ignored: true
                        }
                        Rectangle {
                            visible: !!model.tabBadges[cell.index]
                            width: 6; height: 6; radius: width / 2
                            color: tabBar.badgeColors[cell.index] || Theme.accent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
        KitButton {
            objectName: "strictBadge"
            visible: model.isStrictModeActive
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: strictRow.implicitWidth + 20
            height: strictRow.implicitHeight + 12
            focusRadius: height / 2
            text: "Strict"
            onClicked: model.showRulesTab()
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.alpha(Theme.accent, 0.16)
                border.color: Theme.alpha(Theme.textOnSky, 0.25)
            }
            Row {
                id: strictRow
                anchors.centerIn: parent
                spacing: 5
                Image { source: Theme.image("ScreenLock3D"); width: 15; height: 15; sourceSize: Qt.size(30, 30); Accessible.ignored: true }
                KitText { text: "Strict"; size: Theme.fontCaption; weight: Font.DemiBold; color: Theme.accent }
            }
        }
    }

    // Footer: the hint, and Start on the Focus tab.
    Item {
        id: footer
        visible: model.footerVisible
        anchors.bottom: parent.bottom
        width: parent.width
        height: footerColumn.implicitHeight + 32
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(Theme.ink, 0) }
                GradientStop { position: 0.3; color: Theme.alpha(Theme.ink, 0.92) }
                GradientStop { position: 1; color: Theme.ink }
            }
        }
        Column {
            id: footerColumn
            width: Math.min(620, page.width - 56)
            x: (page.width - width) / 2
            y: 16
            spacing: 10
            Rectangle {
                objectName: "hintBanner"
                visible: model.hasHint
                width: parent.width
                height: hintText.implicitHeight + 20
                radius: Theme.radiusButton
                color: Theme.alpha(Theme.midnightRaised, 0.65)
                border.color: Theme.alpha(Theme.textOnSky, 0.16)
                FocusIcon { id: hintIcon; x: 14; name: "PlanShield3D"; size: 18; anchors.verticalCenter: parent.verticalCenter }
                KitText {
                    id: hintText
                    objectName: "hintText"
                    anchors.left: hintIcon.right; anchors.leftMargin: 8
                    anchors.right: hintClose.left; anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.hint
                    color: Theme.alpha(Theme.textOnSky, 0.85)
                    wrapMode: Text.Wrap
                    elide: Text.ElideNone
                }
                KitButton {
                    id: hintClose
                    objectName: "hintClose"
                    width: 24; height: 24
                    focusRadius: 12
                    anchors.right: parent.right; anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Dismiss"
                    onClicked: model.clearHint()
                    Symbol { anchors.centerIn: parent; name: "xmark"; size: 11; opacity: 0.6 }
                }
            }
            KitButton {
                id: startButton
                objectName: "startButton"
                visible: model.selectedTab === FocusScreenModel.FocusTab
                width: parent.width
                height: 48
                focusRadius: 24
                enabled: !model.isStarting
                opacity: model.isStarting ? 0.7 : 1
                text: model.startButtonLabel
                onClicked: model.start()
                Rectangle {
                    anchors.fill: parent
                    radius: Theme.radiusHero
                    color: Theme.accent
                }
                KitText {
                    anchors.centerIn: parent
                    text: model.startButtonLabel
                    size: Theme.fontSubhead
                    weight: Font.Bold
                    color: Theme.navy
                    Accessible.ignored: true
                }
            }
        }
    }

    // Overlays over the whole page, on a dimmed backdrop.
    Overlay {
        objectName: "strictOverlay"
        shown: model.showStrictWarning
        closesOnBackdrop: false
        StrictSheet {
            onEnable: (days) => model.enableStrictMode(days)
            onCancel: model.dismissStrictWarning()
        }
    }
    Overlay {
        objectName: "adultOffOverlay"
        shown: model.showAdultOff
        onBackdropClicked: model.showAdultOff = false
        AdultSitesOffSheet { onClosed: page.screen.showAdultOff = false }
    }
    Overlay {
        objectName: "filterHelpOverlay"
        shown: model.showFilterHelp
        onBackdropClicked: model.showFilterHelp = false
        FilterPermissionSheet { onClosed: page.screen.showFilterHelp = false }
    }

    // Sheets.
    Overlay {
        objectName: "blocklistSheet"
        shown: model.showBlocklist
        onBackdropClicked: model.showBlocklist = false
        BlocklistPage { onClosed: model.showBlocklist = false }
    }
    Overlay {
        objectName: "presetSheet"
        shown: model.showBrowseSchedules
        onBackdropClicked: model.showBrowseSchedules = false
        PresetBrowserSheet {
            onSaved: (id) => model.scheduleSavedWithId(id)
            onDismissed: model.showBrowseSchedules = false
        }
    }
    Overlay {
        objectName: "editorSheet"
        shown: model.showNewScheduleSheet || model.isEditingSchedule
        onBackdropClicked: model.closeEditor()
        ScheduleEditorSheet {
            existingId: model.editingScheduleId
            onSaved: (id) => model.scheduleSavedWithId(id)
            onDismissed: model.closeEditor()
        }
    }
    Overlay {
        objectName: "addAppsSheet"
        shown: model.isAddingAppsToQuickBlock
        onBackdropClicked: model.closeAddApps()
        AppMultiPickerSheet {
            title: "Add apps to running block"
            subtitle: "Apps already in this block stay locked until it ends. You can add more apps anytime."
            initialSelection: page.screen.addAppsSelection
            lockedIds: page.screen.addAppsSelection
            lockedMessage: "You can't remove an app while it's blocked. You can still add more."
            saveTitle: "Add apps"
            onSave: (apps) => page.screen.saveAddedApps(apps)
            onCancel: page.screen.closeAddApps()
        }
    }
    Overlay {
        objectName: "dailyLimitAppsSheet"
        shown: model.showDailyLimitAppsPicker
        onBackdropClicked: model.showDailyLimitAppsPicker = false
        AppMultiPickerSheet {
            title: "Daily limit apps"
            subtitle: page.screen.dailyLimitPickerSubtitle
            initialSelection: page.screen.dailyLimitPickerSelection
            lockedIds: page.screen.dailyLimitPickerLockedIds
            lockedMessage: page.screen.dailyLimitPickerLockedMessage
            saveTitle: "Save apps"
            onSave: (apps) => page.screen.saveDailyLimitApps(apps)
            onCancel: page.screen.showDailyLimitAppsPicker = false
        }
    }

    // Alerts.
    Overlay {
        objectName: "lowerConfirm"
        shown: model.showLowerConfirm
        closesOnBackdrop: false
        AlertPanel {
            title: "Lower today's limit?"
            message: model.lowerLimitMessage
            cancelTitle: "Cancel"
            confirmTitle: "Lower limit"
            onCancelled: model.cancelLowerLimit()
            onConfirmed: model.confirmLowerLimit()
        }
    }
    Overlay {
        objectName: "lockAlert"
        shown: model.showLockAlert
        closesOnBackdrop: false
        AlertPanel {
            title: model.lockAlertTitle
            message: model.lockAlertMessage
            cancelTitle: ""
            confirmTitle: "OK"
            onConfirmed: model.dismissLockAlert()
        }
    }
    // Escape goes on to the page, which closes whatever is topmost.
    component Overlay: LoadedSheet { closesOnEscape: false }
}
