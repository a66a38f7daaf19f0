import QtQuick
import Quorvanel.Style
import Quorvanel.Shell
import Quorvanel.Website

// The main window once the gate lets the user through: the sections under a
// top bar, the blocking page over them, and the sheets one at a time.
//
// Adding a page: set its entry in `pageSources` to the page's QML URL (for
// example "qrc:/qt/qml/Quorvanel/Home/HomePage.qml"). Each page is loaded on
// its own, gets `appState` and `mainWindow` (this model: call
// `openFocusScreen()` to raise the blocking page, `closeFocusScreen()` from
// the blocking page) set as properties when it declares them. An empty entry
// leaves the section empty.
Item {
    id: root
    objectName: "mainWindowView"
    property QtObject appState
    property QtObject shell
    property alias model: model
    property bool reduceMotion: Theme.reduceMotion
    property var pageSources: ({ "home": "qrc:/qt/qml/Quorvanel/Home/HomePage.qml",
        "progress": "qrc:/qt/qml/Quorvanel/Home/ProgressPage.qml",
        "settings": "qrc:/qt/qml/Quorvanel/Settings/SettingsPage.qml",
        "blocking": "qrc:/qt/qml/Quorvanel/Focus/FocusPage.qml" })
    readonly property var sectionKeys: ["home", "progress", "settings"]

    MainWindowModel {
        id: model
        ticking: root.visible
        Component.onCompleted: runStartupStep()
    }

    Shortcut { sequence: "Ctrl+1"; enabled: !model.showBlockingPage; onActivated: model.selectSection(MainWindowModel.Home) }
    Shortcut { sequence: "Ctrl+2"; enabled: !model.showBlockingPage; onActivated: model.selectSection(MainWindowModel.Progress) }
    Shortcut { sequence: "Ctrl+3"; enabled: !model.showBlockingPage; onActivated: model.selectSection(MainWindowModel.Settings) }

    component PageLoader: Loader {
        id: loader
        property string key
        readonly property string url: root.pageSources[key] || ""
        source: url
        onLoaded: {
            if (item.hasOwnProperty("appState"))
                item.appState = root.appState
            if (item.hasOwnProperty("mainWindow"))
                item.mainWindow = root.model
            // Pages that offer help or the update check ask the window for them.
            if (item.helpRequested)
                item.helpRequested.connect(() => helpSheet.active = true)
            if (item.updatesRequested)
                item.updatesRequested.connect(() => { if (root.shell) root.shell.checkForUpdates() })
            // The blocking page hosted in the window: "‹ Home" closes it.
            if (item.hasOwnProperty("embeddedInWindow")) {
                item.embeddedInWindow = true
                item.windowSkyBehind = true
                item.closed.connect(root.model.closeFocusScreen)
            }
        }
    }

    // A warm glow from the middle of the top edge, behind every page; the
    // window's sky draws it instead when `glowInSky` (see topEdgeGlow).
    property bool glowInSky: false
    readonly property alias glow: topEdgeGlow
    RadialGlow {
        id: topEdgeGlow
        objectName: "topEdgeGlow"
        anchors.fill: parent
        visible: !root.glowInSky
        z: -1
        centre: Qt.point(root.width / 2, 0)
        radius: 340
        focalRadius: 12
        innerColor: Theme.alpha(Theme.accent, 0.11)
        middleColor: Theme.alpha(Theme.hex("434EB8"), 0.16)
    }

    // In the winter season a garland of lights hangs under the top bar, over
    // every page.
    HolidayGarland {
        objectName: "windowGarland"
        // One picture: the bulbs' frames repaint one band, not a spot each.
        drawnAsOnePicture: true
        y: 48
        width: parent.width
        height: 54
        z: 46
    }

    // The sections page.
    Item {
        id: sectionsPage
        anchors.fill: parent
        opacity: model.showBlockingPage ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: root.reduceMotion ? 0 : 260 } }

        PageLoader {
            objectName: "sectionPage"
            anchors.fill: parent
            anchors.topMargin: 88
            key: root.sectionKeys[model.section]
        }

        // Top bar: icon and name on the left, the status pill on the right,
        // the section switcher in the middle.
        Item {
            id: topBar
            y: 12
            width: parent.width
            height: 44
            z: 50
            Row {
                id: appName
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                // The program's own icon, its corners rounded as the
                // launcher's tiles are.
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    radius: 5
                    color: "transparent"
                    clip: true
                    Image {
                        objectName: "topBarIcon"
                        anchors.fill: parent
                        source: Theme.image("AppIcon")
                        sourceSize: Qt.size(44, 44)
                        smooth: true
                        mipmap: true
                    }
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Quorvanel"
                    color: Theme.alpha(Theme.textOnSky, 0.82)
                    size: Theme.fontBody
                    weight: Font.DemiBold
                }
            }
            // The application's commands, also where no tray shows them.
            KitButton {
                objectName: "appMenuButton"
                x: appName.x; y: appName.y
                width: appName.width; height: appName.height
                focusRadius: Theme.radiusSmall
                text: "Quorvanel menu"
                accessibleRole: Accessible.ButtonMenu
                onClicked: {
                    appMenu.visible = !appMenu.visible
                    if (appMenu.visible)
                        menuColumn.children[0].forceActiveFocus(Qt.TabFocusReason)
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                StatusPillView { model: model; anchors.verticalCenter: parent.verticalCenter }
                // Where no tray shows the house, the panel opens from here.
                FilledButton {
                    id: showPanel
                    objectName: "showPanelButton"
                    visible: root.shell && !root.shell.trayAvailable
                    anchors.verticalCenter: parent.verticalCenter
                    width: showPanelText.implicitWidth + 22
                    height: 30
                    radius: height / 2
                    color: Theme.glassFill
                    border.color: Theme.alpha(Theme.textOnSky, 0.14)
                    text: "Show panel"
                    onClicked: root.shell.showPanel()
                    KitText {
                        id: showPanelText
                        anchors.centerIn: parent
                        Accessible.ignored: true
                        text: showPanel.text
                        color: Theme.alpha(Theme.textOnSky, 0.8)
                        size: Theme.fontCaption
                        weight: Font.DemiBold
                    }
                }
            }
            SectionSwitcher {
                anchors.centerIn: parent
                model: model
            }
        }
    }

    // Changes the disk refuses wait in memory: the user sees why while it lasts.
    KitText {
        objectName: "storageWarning"
        visible: text.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 62
        z: 60
        width: Math.min(implicitWidth, parent.width - 40)
        text: model.storageWarning
        color: Theme.gold
        size: Theme.fontFootnote
        weight: Font.Normal
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }

    // About, updates, closing the window and quitting, opened from the name
    // in the top bar.
    MouseArea {
        anchors.fill: parent
        z: 90
        visible: appMenu.visible
        onClicked: appMenu.visible = false
    }
    Rectangle {
        id: appMenu
        objectName: "appMenu"
        visible: false
        Accessible.role: Accessible.PopupMenu
        Keys.onEscapePressed: appMenu.visible = false
        z: 91
        x: 16
        y: 60
        width: 210
        height: menuColumn.implicitHeight + 12
        radius: Theme.radiusRow
        color: Theme.navy
        border.color: Theme.glassStroke
        Column {
            id: menuColumn
            x: 6
            y: 6
            width: parent.width - 12
            Repeater {
                model: [
                    { "text": "About Quorvanel", "action": "about" },
                    { "text": "Check for Updates…", "action": "updates" },
                    // Closing the window leaves the blocking and the tray
                    // running, and locks it when a passcode is set.
                    { "text": "Close Window", "action": "close" },
                    { "text": "Quit Quorvanel", "action": "quit" }
                ]
                delegate: FilledButton {
                    id: menuItem
                    required property var modelData
                    width: menuColumn.width
                    height: 32
                    radius: Theme.radiusSmall
                    color: hovered ? Theme.glassFillRaised : "transparent"
                    text: modelData.text
                    accessibleRole: Accessible.MenuItem
                    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
                    onClicked: {
                        appMenu.visible = false
                        if (modelData.action === "close") {
                            if (root.Window.window)
                                root.Window.window.close()
                            return
                        }
                        if (!root.shell)
                            return
                        if (modelData.action === "about")
                            root.shell.showAbout()
                        else if (modelData.action === "updates")
                            root.shell.checkForUpdates()
                        else
                            root.shell.quit()
                    }
                    KitText {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        color: Theme.alpha(Theme.textOnSky, 0.9)
                        size: Theme.fontBody
                        weight: Font.Normal
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    // The blocking page over the sections.
    Loader {
        id: blockingPage
        objectName: "blockingPage"
        anchors.fill: parent
        active: model.showBlockingPage
        opacity: active ? 1 : 0
        scale: active ? 1 : 0.985
        Behavior on opacity { NumberAnimation { duration: root.reduceMotion ? 0 : 260 } }
        Behavior on scale { NumberAnimation { duration: root.reduceMotion ? 0 : 260 } }
        sourceComponent: PageLoader { key: "blocking" }
    }
    // Help and questions, opened from a page.
    Loader {
        id: helpSheet
        objectName: "helpSheetHost"
        anchors.fill: parent
        z: 100
        active: false
        sourceComponent: HelpSheet { onDismissed: helpSheet.active = false }
    }

    // Sheets, one at a time.
    Loader {
        id: sheetHost
        objectName: "sheetHost"
        anchors.fill: parent
        z: 100
        readonly property int current: model.sheets.current
        active: current !== SheetQueue.None
        sourceComponent: current === SheetQueue.HostsCleanup ? hostsCleanup
                       : current === SheetQueue.EnforcerWarning ? enforcerWarning
                       : current === SheetQueue.FrontAppOffer ? frontAppOffer
                       : current === SheetQueue.FilterPermission ? filterPermission : null
    }
    Component {
        id: hostsCleanup
        HostsCleanupSheet { onDismissed: model.sheetClosed() }
    }
    Component {
        id: enforcerWarning
        EnforcerWarningSheet { model: root.model }
    }
    Component {
        id: frontAppOffer
        FrontAppOfferSheet { onDismissed: model.sheetClosed() }
    }
    Component {
        id: filterPermission
        SheetFrame {
            objectName: "filterPermissionFrame"
            // The steps need room: never smaller than 640 × 460, and taller
            // sheets scroll inside the card where the window is lower.
            cardWidth: 640
            cardHeight: Math.max(460, Math.min(permissionSheet.height, height - 48))
            onCloseRequested: model.sheetClosed()
            // The sheet scrolls inside the card where the window is lower.
            Flickable {
                id: permissionScroll
                width: parent.width
                height: parent.height
                contentWidth: width
                contentHeight: permissionSheet.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Its close clears the filter manager's request, which takes
                // the sheet out of the queue.
                FilterPermissionSheet {
                    id: permissionSheet
                    width: permissionScroll.width
                }
            }
        }
    }
}
