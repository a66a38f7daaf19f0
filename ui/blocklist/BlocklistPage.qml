import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// "What to block": the Apps tab with its folders and the Websites tab, the
// banner of a refused removal and the folder editor. Escape and "Back" close
// it (an open folder editor first).
Rectangle {
    id: root
    readonly property BlocklistPageModel page: pageModel
    signal closed()

    implicitWidth: 760
    implicitHeight: 620
    color: Theme.ink
    radius: Theme.radiusCard
    border.color: Theme.glassStroke
    clip: true
    focus: true

    BlocklistPageModel {
        id: pageModel
        onDismissRequested: root.closed()
    }
    Component.onCompleted: { pageModel.appear(); root.forceActiveFocus() }
    Keys.onEscapePressed: (event) => {
        if (pageModel.showFolderSheet)
            pageModel.closeFolderSheet()
        else
            pageModel.back()
        root.forceActiveFocus()
        event.accepted = true
    }
    // Toggling an app rebuilds its row, and the keyboard focus the row had
    // would go with it: the page takes it back, so Escape still closes it.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (root.visible && (item === null || item === root.Window.contentItem))
                Qt.callLater(() => { if (root.visible) root.forceActiveFocus() })
        }
    }
    // Clicks on the page never reach a backdrop behind it.
    MouseArea { anchors.fill: parent; onClicked: root.forceActiveFocus() }

    // Header.
    FilledButton {
        id: backButton
        objectName: "backButton"
        x: 24
        y: 16
        width: backRow.implicitWidth + 24
        height: backRow.implicitHeight + 14
        radius: height / 2
        color: Theme.glassFillRaised
        Row {
            id: backRow
            anchors.centerIn: parent
            spacing: 6
            Symbol { name: "chevron-left"; size: 12; anchors.verticalCenter: parent.verticalCenter }
            KitText { text: "Back"; weight: Font.Medium; color: Theme.textOnSky; anchors.verticalCenter: parent.verticalCenter }
        }
        onClicked: pageModel.back()
        text: "Back"
    }

    Flickable {
        id: body
        anchors.top: backButton.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 28 + (banner.visible ? banner.height : 0)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: 28
            y: 12
            width: Math.min(640, root.width) - 56
            spacing: 16

            KitText { text: "What to block"; size: Theme.fontTitle1; weight: Font.Medium; color: Theme.textOnSky }
            KitText {
                weight: Font.Normal
                objectName: "subtitle"
                text: pageModel.subtitle
                size: Theme.fontFootnote
                color: Theme.textOnSkyMuted
            }
            SegmentedGlassBar {
                objectName: "tabBar"
                width: parent.width
                height: 44
                items: pageModel.tabs
                selectedIndex: pageModel.tab
                onSelected: (index) => pageModel.tab = index
            }

            BlocklistWebsitesTab {
                objectName: "websitesTab"
                visible: pageModel.tab === 1
                width: parent.width
            }

            // Folders.
            Column {
                visible: pageModel.tab === 0
                width: parent.width
                spacing: 10
                Row {
                    spacing: 8
                    KitText {
                        text: "FOLDERS"
                        size: Theme.fontMicro
                        weight: Font.Medium
                        font.letterSpacing: 2
                        color: Theme.textMuted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    // Its explanation shows on hover, on keyboard focus and
                    // when pressed; a screen reader reads it as the
                    // description.
                    KitButton {
                        id: help
                        property bool open: false
                        width: 16
                        height: 16
                        focusRadius: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "About folders"
                        Accessible.description: tip.text
                        onClicked: open = !open
                        onActiveFocusChanged: if (!activeFocus) open = false
                        Symbol {
                            name: "question-mark"
                            size: 12
                            opacity: 0.5
                            anchors.centerIn: parent
                        }
                    }
                }
                Flickable {
                    width: parent.width
                    height: pills.implicitHeight
                    contentWidth: pills.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: pills
                        spacing: 8
                        PillButton {
                            objectName: "allAppsPill"
                            text: "All apps"
                            imageSource: Theme.image("ScreenApps3D")
                            color: pageModel.allAppsSelected ? Theme.textOnSky : Theme.glassFill
                            textColor: pageModel.allAppsSelected ? Theme.ink : Theme.textPrimary
                            onClicked: pageModel.selectAllApps()
                        }
                        Repeater {
                            model: pageModel.folders
                            FolderPill {
                                objectName: "folderPill_" + modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                height: pills.children[0].height
                                folder: modelData
                                onSelect: pageModel.selectFolder(modelData.id)
                                onEdit: pageModel.editFolder(modelData.id)
                            }
                        }
                        PillButton {
                            objectName: "customFolderPill"
                            text: "Custom folder"
                            symbol: "plus"
                            border.color: Theme.alpha(Theme.textOnSky, 0.2)
                            onClicked: pageModel.newFolder()
                        }
                    }
                }
            }

            // The chosen folder's bar.
            Rectangle {
                objectName: "folderBar"
                visible: pageModel.tab === 0 && pageModel.hasActiveFolder
                width: parent.width
                height: 44
                radius: Theme.radiusChip
                color: Theme.alpha(Theme.textOnSky, 0.04)
                border.color: Theme.glassFillRaised
                clip: true
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    KitText { weight: Font.Normal; text: pageModel.folderName; anchors.verticalCenter: parent.verticalCenter }
                    KitText {
                        text: pageModel.folderCountText
                        size: Theme.fontCaption
                        weight: Font.Medium
                        color: Theme.textMuted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                PillButton {
                    objectName: "folderBlockButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    vPadding: 6
                    fontSize: Theme.fontCaption
                    border.width: 0
                    text: pageModel.folderFullyBlocked ? "Unblock all" : "Block all"
                    color: pageModel.folderFullyBlocked ? Theme.glassFillRaised : Theme.textOnSky
                    textColor: pageModel.folderFullyBlocked ? Theme.textPrimary : Theme.ink
                    onClicked: pageModel.toggleFolderBlocked()
                }
            }

            BlocklistAppsTab {
                visible: pageModel.tab === 0
                width: parent.width
                filterAppIds: pageModel.filterAppIds
                onSelectionAttempt: (refused) => pageModel.selectionAttempt(refused)
            }
        }
    }

    // The tooltip of the folders' question mark.
    Rectangle {
        visible: help.hovered || help.visualFocus || help.open
        z: 50
        readonly property point at: help.mapToItem(root, 0, help.height + 6)
        x: at.x - 8
        y: at.y
        width: 300
        height: tip.implicitHeight + 16
        radius: Theme.radiusSmall
        color: Theme.midnightRaised
        border.color: Theme.glassStroke
        KitText {
            weight: Font.Normal
            id: tip
            x: 10
            y: 8
            width: parent.width - 20
            wrapMode: Text.Wrap
            size: Theme.fontCaption
            text: "Pick apps you want to block and group them into a folder. Click the folder to see only those apps; use \"Block all\" to toggle the whole group."
        }
    }

    // The refusal banner.
    Rectangle {
        id: banner
        objectName: "removalBanner"
        visible: pageModel.removalNote !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: bannerText.implicitHeight + 28
        // Rounded below with the sheet, square where it meets the page.
        radius: root.radius
        color: Theme.accent
        z: 20
        Rectangle {
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        KitText {
            id: bannerText
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pageModel.removalNote
            size: Theme.fontSubhead
            weight: Font.DemiBold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
        }
    }

    ModalLayer {
        objectName: "folderEditorLayer"
        shown: pageModel.showFolderSheet
        onBackdropClicked: pageModel.closeFolderSheet()
        FolderEditorSheet {
            existingId: pageModel.editingFolderId
            onDismissed: pageModel.closeFolderSheet()
        }
    }
    // Escape goes on to the page, which knows what to close.
    component ModalLayer: LoadedSheet { closesOnEscape: false }
}
