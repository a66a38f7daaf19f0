import QtQuick
import QtQuick.Controls
import Quorvanel.Style
import Quorvanel.Home
import Quorvanel.Focus
import Quorvanel.Website

// The home section: the house, the days clean, the next house, the note, the
// milestone track and the button that opens the blocking page.
Item {
    id: root
    objectName: "homePage"
    property QtObject appState
    // The main window's model; its openFocusScreen() is the host's action.
    property QtObject mainWindow: null
    readonly property HomeViewModel model: home

    HomeViewModel {
        id: home
        appState: root.appState
        hasHostAction: root.mainWindow !== null
        onOpenBlockingRequested: root.mainWindow.openFocusScreen()
    }
    Component.onCompleted: if (visible) home.appear()
    onVisibleChanged: visible ? home.appear() : home.disappear()
    Component.onDestruction: home.disappear()

    readonly property real houseSide: Math.min(0.78 * width, 0.48 * height)

    Flickable {
        id: scroll
        objectName: "homeScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: scroll.width
            y: Math.max(12, (scroll.height - implicitHeight) / 2)

            HouseScene {
                objectName: "houseScene"
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.houseSide
                height: root.houseSide
                model: home
            }
            Item { width: 1; height: 4 }
            Column {
                objectName: "streakBlock"
                width: parent.width
                spacing: 2
                KitText {
                    objectName: "streakNumber"
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: home.streakDays
                    // Read as one line with the words under it.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: home.streakDays + " days clean"
                    size: Theme.fontNumeralLarge
                    weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 64 * 0.6
                }
                KitText {
                    size: Theme.fontSubhead
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: "days clean"
                    Accessible.ignored: true
                    color: Theme.textOnSkyMuted
                }
                KitText {
                    objectName: "nextHouseLine"
                    size: Theme.fontSubhead
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: home.nextHouseText
                    color: Theme.textOnSkyMuted
                }
                Item { width: 1; height: home.quote.length > 0 ? 6 : 0 }
                WhyQuote {
                    objectName: "quote"
                    x: 40
                    width: parent.width - 80
                    quote: home.quote
                }
            }
            Item { width: 1; height: 10 }
            MilestoneTrack {
                objectName: "milestoneTrack"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(640, parent.width - 72)
                height: implicitHeight
                streakDays: home.streakDays
                detailed: false
            }
            Item { width: 1; height: 16 }
            StartButton {
                id: startButton
                objectName: "startButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(480, parent.width - 56)
                z: 1
                text: home.buttonText
                accessibleName: home.buttonAccessibleName
                blocking: home.isBlockingActive
                icons: home.blockedIcons
                showShield: home.showsShieldPicture
                onClicked: home.openBlocking()
            }
            Item { width: 1; height: filterWarning.visible ? 14 : 0 }
            // Why adult sites are not blocked, and what fixes it.
            FilterWarningCard {
                id: filterWarning
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(480, parent.width - 56)
            }
        }
    }


    // Without a host, the blocking page opens here as a sheet.
    Popup {
        id: focusSheet
        objectName: "focusSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.max(700, parent ? Math.min(parent.width - 40, 860) : 700)
        height: Math.max(620, parent ? Math.min(parent.height - 40, 760) : 620)
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            home.showFocus = false
            // The keyboard goes back to the button that opened the sheet.
            startButton.forceActiveFocus(Qt.PopupFocusReason)
        }
        background: Rectangle { color: Theme.ink; radius: Theme.radiusSheet }
        contentItem: Loader {
            focus: true
            active: focusSheet.visible
            source: "qrc:/qt/qml/Quorvanel/Focus/FocusPage.qml"
            onLoaded: {
                if (item.hasOwnProperty("appState"))
                    item.appState = root.appState
                item.closed.connect(focusSheet.close)
                item.forceActiveFocus()
            }
        }
    }
    Connections {
        target: home
        function onShowFocusChanged() { home.showFocus ? focusSheet.open() : focusSheet.close() }
    }
}
