import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The sheet that guides the user to allow website blocking; it closes by
// itself 0.9 s after the filter is seen active. `closed` is the presenter's.
Rectangle {
    id: root
    objectName: "filterPermissionSheet"
    property FilterPermissionSheetModel model: FilterPermissionSheetModel { }
    signal closed()

    width: 560
    height: column.implicitHeight + 56
    radius: Theme.radiusSheet
    color: Theme.ink
    border.width: 1
    border.color: Theme.alpha("white", 0.08)
    focus: true
    Keys.onEscapePressed: root.model.close()
    Component.onCompleted: { model.appear(); forceActiveFocus() }
    Component.onDestruction: model.disappear()
    Connections {
        target: root.model
        function onCloseRequested() { root.closed() }
    }

    Column {
        id: column
        x: 28; y: 28
        width: parent.width - 56
        spacing: 16

        WebText {
            text: root.model.eyebrow
            size: 11
            weight: Font.Medium
            font.letterSpacing: 1.5
            opacityOfWhite: 0.45
            width: parent.width
        }
        Column {
            objectName: "successState"
            visible: root.model.succeeded
            width: parent.width
            height: Math.max(180, implicitHeight)
            spacing: 12
            opacity: visible ? 1 : 0
            Behavior on opacity { SpringAnimation { spring: 3; damping: 0.7; epsilon: 0.01 } }
            Item { width: 1; height: 24 }
            CheckBadge { anchors.horizontalCenter: parent.horizontalCenter }
            WebText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.model.successTitle
                size: 22
                weight: Font.Medium
                wrapMode: Text.NoWrap
            }
        }
        Column {
            objectName: "waitingState"
            visible: !root.model.succeeded
            width: parent.width
            spacing: 16
            WebText { text: root.model.title; size: 28; weight: Font.Medium; width: parent.width }
            WebText {
                objectName: "causeText"
                visible: root.model.showCause
                text: root.model.causeText
                weight: Font.Medium
                color: Theme.hex("E6B15A")
                width: parent.width
            }
            WebText {
                visible: root.model.showLocationBlock
                text: root.model.locationNote
                opacityOfWhite: 0.62
                width: parent.width
            }
            SetupButton {
                objectName: "locationButton"
                visible: root.model.showLocationBlock
                text: root.model.locationButtonTitle
                onClicked: root.model.moveToApplications()
            }
            Column {
                width: parent.width
                visible: root.model.showAllowButton
                Repeater {
                    model: root.model.steps
                    StepRow {
                        required property int index
                        required property string modelData
                        number: String(index + 1)
                        text: modelData
                    }
                }
            }
            PasswordPromptPicture { compact: true; visible: root.model.showAllowButton }
            SetupButton {
                objectName: "allowButton"
                visible: root.model.showAllowButton
                enabled: !root.model.isWorking
                text: root.model.allowTitle
                onClicked: root.model.allowWebsiteBlocking()
            }
            SetupButton {
                objectName: "closeButton"
                text: "Close"
                primary: false
                filled: false
                minimumHeight: 44
                onClicked: root.model.close()
            }
            TextEdit {
                objectName: "errorLine"
                visible: root.model.showError
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                text: root.model.errorText
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: Theme.alpha("white", 0.45)
                font.family: "monospace"
                font.pixelSize: 11
            }
        }
    }
}
