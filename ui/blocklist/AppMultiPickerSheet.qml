import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// Chooses several apps at once; locked ones start chosen and stay chosen.
Rectangle {
    id: root
    property alias title: picker.title
    property alias subtitle: picker.subtitle
    property alias initialSelection: picker.initialSelection
    property alias lockedIds: picker.lockedAppIds
    property alias lockedMessage: picker.lockedMessage
    property alias saveTitle: picker.saveTitle
    readonly property AppMultiPickerModel model: picker
    signal save(var apps)
    signal cancel()

    width: 460
    height: column.implicitHeight + 44
    radius: 22
    color: Theme.ink
    border.color: Theme.alpha("white", 0.12)

    AppMultiPickerModel {
        id: picker
        onSaved: (apps) => root.save(apps)
    }
    Component.onCompleted: picker.show()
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
            BlocklistText { text: picker.title; size: 22; weight: Font.Bold; color: "white" }
            BlocklistText {
                width: parent.width
                wrapMode: Text.Wrap
                text: picker.subtitle
                weight: Font.Medium
                color: Theme.alpha("white", 0.55)
            }
        }
        SearchBox {
            objectName: "pickerSearch"
            width: parent.width
            hPadding: 12
            vPadding: 9
            onTextChanged: picker.search = text
        }
        Flickable {
            width: parent.width
            height: Math.max(260, Math.min(340, list.implicitHeight))
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: list
                width: parent.width
                spacing: 6
                Repeater {
                    model: picker.rows
                    FilledButton {
                        objectName: "pickerApp_" + modelData.id
                        width: list.width
                        height: 38 + (modelData.locked ? 12 : 0)
                        radius: 10
                        color: Theme.alpha("white", modelData.selected ? 0.08 : 0.02)
                        Image {
                            id: rowIcon
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 24
                            source: modelData.icon
                            sourceSize: Qt.size(48, 48)
                            asynchronous: true
                        }
                        Column {
                            anchors.left: rowIcon.right
                            anchors.leftMargin: 10
                            anchors.right: mark.left
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Row {
                                spacing: 6
                                BlocklistText { text: modelData.name; weight: Font.Medium; color: "white" }
                                Rectangle {
                                    visible: modelData.webApp
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: webText.implicitWidth + 10
                                    height: webText.implicitHeight + 2
                                    radius: height / 2
                                    color: Theme.alpha("white", 0.08)
                                    BlocklistText {
                                        id: webText
                                        anchors.centerIn: parent
                                        text: "WEB APP"
                                        size: 8
                                        weight: Font.DemiBold
                                        color: Theme.alpha("white", 0.55)
                                    }
                                }
                            }
                            BlocklistText {
                                visible: modelData.locked
                                text: "Locked while active"
                                size: 10
                                weight: Font.Medium
                                color: Theme.alpha(Theme.accent, 0.85)
                            }
                        }
                        ChoiceMark {
                            id: mark
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                            chosen: modelData.selected
                            locked: modelData.locked
                            chosenColor: Theme.accent
                            ringColor: Theme.alpha("white", 0.35)
                        }
                        onClicked: picker.toggle(modelData.id)
                        text: modelData.name
                        accessibleRole: Accessible.CheckBox
                        checked: modelData.selected
                        accessibleCheckable: true
                    }
                }
            }
        }
        BlocklistText {
            objectName: "lockedHint"
            visible: picker.lockedHint !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: picker.lockedHint
            size: 12
            weight: Font.Medium
            color: Theme.accent
        }
        Row {
            id: buttons
            width: parent.width
            spacing: 10
            SheetButton {
                objectName: "pickerCancel"
                width: (parent.width - 10) / 2
                height: 42
                cornerRadius: 12
                fontSize: 14
                text: "Cancel"
                textColor: "white"
                color: Theme.alpha("white", 0.08)
                onClicked: { picker.cancel(); root.cancel() }
            }
            SheetButton {
                objectName: "pickerSave"
                width: (parent.width - 10) / 2
                height: 42
                cornerRadius: 12
                fontSize: 14
                text: picker.saveLabel
                textColor: Theme.hex("0B0D1F")
                color: Theme.accent
                onClicked: picker.save()
            }
        }
    }
}
