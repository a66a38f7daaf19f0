import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// The folder editor: name, installed apps to choose, and Delete / Cancel /
// Create (or Save). Nothing is stored before Create, Save or Delete.
Rectangle {
    id: root
    property alias existingId: editor.existingId
    readonly property FolderEditorModel model: editor
    signal dismissed()

    width: 440
    height: 540
    radius: 22
    color: Theme.navy
    border.color: Theme.alpha("white", 0.1)
    clip: true

    FolderEditorModel {
        id: editor
        onDismissRequested: root.dismissed()
    }
    Component.onCompleted: editor.load()
    MouseArea { anchors.fill: parent } // clicks on the sheet never reach the backdrop

    Column {
        id: column
        x: 22
        y: 22
        width: parent.width - 44
        spacing: 14

        Column {
            width: parent.width
            spacing: 4
            BlocklistText { text: "FOLDER"; size: 11; weight: Font.Medium; font.letterSpacing: 2; color: Theme.textMuted }
            BlocklistText { objectName: "editorTitle"; text: editor.title; size: 22; weight: Font.Black }
            BlocklistText {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Group apps you want to block together. Toggling the folder blocks or unblocks all apps in it at once."
                size: 11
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
            color: Theme.alpha("white", 0.05)
            text: editor.name
            onTextChanged: editor.name = text
        }
        SearchBox {
            objectName: "folderSearch"
            width: parent.width
            hPadding: 12
            vPadding: 9
            color: Theme.alpha("white", 0.05)
            onTextChanged: editor.search = text
        }
        Rectangle {
            width: parent.width
            height: 240
            radius: 10
            color: Theme.alpha("white", 0.02)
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
                            color: modelData.selected ? Theme.alpha("white", 0.08) : "transparent"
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
                            BlocklistText {
                                anchors.left: appIcon.right
                                anchors.leftMargin: 8
                                anchors.right: check.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                size: 12
                            }
                            ChoiceMark {
                                id: check
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                size: 14
                                chosen: modelData.selected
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
            SheetButton {
                objectName: "deleteFolderButton"
                visible: editor.isEditing
                width: buttons.buttonWidth
                text: "Delete"
                color: Theme.alpha(Theme.hex("f56565"), 0.15)
                textColor: Theme.hex("f56565")
                onClicked: editor.deleteFolder()
            }
            SheetButton {
                objectName: "cancelFolderButton"
                width: buttons.buttonWidth
                text: "Cancel"
                color: Theme.alpha("white", 0.06)
                onClicked: editor.cancel()
            }
            SheetButton {
                objectName: "saveFolderButton"
                width: buttons.buttonWidth
                text: editor.saveTitle
                enabled: editor.canSave
                color: editor.canSave ? "white" : Theme.alpha("white", 0.2)
                textColor: "black"
                onClicked: editor.save()
            }
        }
    }
}
