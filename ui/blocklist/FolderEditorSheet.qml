import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// The folder editor: name, installed apps to choose, and Delete / Cancel /
// Create (or Save). Nothing is stored before Create, Save or Delete.
SheetPanel {
    id: root
    property alias existingId: editor.existingId
    readonly property FolderEditorModel model: editor
    signal dismissed()

    width: 440
    height: 540
    padding: 22
    spacing: 14
    color: Theme.navy
    border.color: Theme.alpha(Theme.textOnSky, 0.1)
    clip: true

    FolderEditorModel {
        id: editor
        onDismissRequested: root.dismissed()
    }
    Component.onCompleted: editor.load()

    Column {
        width: parent.width
        spacing: 4
        KitText { text: "FOLDER"; size: Theme.fontCaption; weight: Font.Medium; font.letterSpacing: 2; color: Theme.textMuted }
        KitText { objectName: "editorTitle"; text: editor.title; size: Theme.fontTitle2; weight: Font.Black }
        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Group apps you want to block together. Toggling the folder blocks or unblocks all apps in it at once."
            size: Theme.fontCaption
            weight: Font.Medium
            color: Theme.textSecondary
        }
    }
    SearchBox {
        objectName: "folderName"
        width: parent.width
        showSymbol: false
        hPadding: 12
        prompt: "Folder name"
        color: Theme.alpha(Theme.textOnSky, 0.05)
        text: editor.name
        onTextChanged: editor.name = text
    }
    SearchBox {
        objectName: "folderSearch"
        width: parent.width
        hPadding: 12
        vPadding: 9
        color: Theme.alpha(Theme.textOnSky, 0.05)
        onTextChanged: editor.search = text
    }
    Rectangle {
        width: parent.width
        height: 240
        radius: Theme.radiusChip
        color: Theme.alpha(Theme.textOnSky, 0.02)
        clip: true
        Flickable {
            anchors.fill: parent
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: list
                width: parent.width
                spacing: 4
                Repeater {
                    model: editor.rows
                    FilledButton {
                        objectName: "folderApp_" + modelData.id
                        width: list.width
                        height: 32
                        radius: 6
                        color: modelData.selected ? Theme.glassFillRaised : "transparent"
                        Image {
                            id: appIcon
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            source: modelData.icon
                            sourceSize: Qt.size(40, 40)
                            asynchronous: true
                        }
                        KitText {
                            weight: Font.Normal
                            anchors.left: appIcon.right
                            anchors.leftMargin: 8
                            anchors.right: check.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            size: Theme.fontFootnote
                        }
                        CheckMark {
                            id: check
                            anchors.right: parent.right
                            anchors.rightMargin: 11
                            anchors.verticalCenter: parent.verticalCenter
                            size: 12
                            checked: modelData.selected
                            fillColor: Theme.textOnSky
                            tickColor: Theme.ink
                            ringColor: Theme.textMuted
                            ringWidth: 1.6
                        }
                        onClicked: editor.toggle(modelData.id)
                        text: modelData.name
                    }
                }
            }
        }
    }
    Row {
        id: buttons
        width: parent.width
        spacing: 10
        readonly property int count: editor.isEditing ? 3 : 2
        readonly property real buttonWidth: (width - (count - 1) * spacing) / count
        SheetActionButton {
            objectName: "deleteFolderButton"
            visible: editor.isEditing
            width: buttons.buttonWidth
            text: "Delete"
            color: Theme.alpha(Theme.alert, 0.15)
            textColor: Theme.alert
            onClicked: editor.deleteFolder()
            height: 40
            radius: height / 2
            fontSize: Theme.fontBody
        }
        SheetActionButton {
            objectName: "cancelFolderButton"
            width: buttons.buttonWidth
            text: "Cancel"
            color: Theme.glassFill
            onClicked: editor.cancel()
            height: 40
            radius: height / 2
            fontSize: Theme.fontBody
        }
        SheetActionButton {
            objectName: "saveFolderButton"
            width: buttons.buttonWidth
            text: editor.saveTitle
            enabled: editor.canSave
            color: editor.canSave ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.2)
            textColor: Theme.ink
            onClicked: editor.save()
            height: 40
            radius: height / 2
            fontSize: Theme.fontBody
            opacity: 1
        }
    }
}
