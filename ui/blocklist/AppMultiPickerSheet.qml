import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// Chooses several apps at once; locked ones start chosen and stay chosen.
SheetPanel {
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
    padding: 22
    spacing: 14

    AppMultiPickerModel {
        id: picker
        onSaved: (apps) => root.save(apps)
    }
    Component.onCompleted: picker.show()

    Column {
        width: parent.width
        spacing: 4
        KitText { text: picker.title; size: Theme.fontTitle2; weight: Font.Bold; color: Theme.textOnSky }
        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: picker.subtitle
            weight: Font.Medium
            color: Theme.textOnSkyMuted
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
                    radius: Theme.radiusChip
                    color: Theme.alpha(Theme.textOnSky, modelData.selected ? 0.08 : 0.02)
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
                            KitText { text: modelData.name; weight: Font.Medium; color: Theme.textOnSky }
                            Rectangle {
                                visible: modelData.webApp
                                anchors.verticalCenter: parent.verticalCenter
                                width: webText.implicitWidth + 10
                                height: webText.implicitHeight + 2
                                radius: height / 2
                                color: Theme.glassFillRaised
                                KitText {
                                    id: webText
                                    anchors.centerIn: parent
                                    text: "WEB APP"
                                    size: Theme.fontBadge
                                    weight: Font.DemiBold
                                    color: Theme.textOnSkyMuted
                                }
                            }
                        }
                        KitText {
                            visible: modelData.locked
                            text: "Locked while active"
                            size: Theme.fontMicro
                            weight: Font.Medium
                            color: Theme.alpha(Theme.accent, 0.85)
                        }
                    }
                    CheckMark {
                        id: mark
                        anchors.right: parent.right
                        anchors.rightMargin: 11
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        checked: modelData.selected
                        locked: modelData.locked
                        tickColor: Theme.ink
                        ringColor: Theme.alpha(Theme.textOnSky, 0.35)
                        ringWidth: 1.6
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
    KitText {
        objectName: "lockedHint"
        visible: picker.lockedHint !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: picker.lockedHint
        size: Theme.fontFootnote
        weight: Font.Medium
        color: Theme.accent
    }
    Row {
        id: buttons
        width: parent.width
        spacing: 10
        SheetActionButton {
            objectName: "pickerCancel"
            width: (parent.width - 10) / 2
            height: 42
            radius: Theme.radiusRow
            fontSize: Theme.fontCallout
            text: "Cancel"
            textColor: Theme.textOnSky
            color: Theme.glassFillRaised
            onClicked: { picker.cancel(); root.cancel() }
        }
        SheetActionButton {
            objectName: "pickerSave"
            width: (parent.width - 10) / 2
            height: 42
            radius: Theme.radiusRow
            fontSize: Theme.fontCallout
            text: picker.saveLabel
            textColor: Theme.ink
            color: Theme.accent
            onClicked: picker.save()
        }
    }
}
