import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The sheet that guides the user to allow website blocking; it closes by
// itself 0.9 s after the filter is seen active. `closed` is the presenter's.
SheetPanel {
    id: root
    objectName: "filterPermissionSheet"
    property FilterPermissionSheetModel model: FilterPermissionSheetModel { }
    signal closed()

    width: 560
    radius: Theme.radiusSheet
    border.color: Theme.glassFillRaised
    focus: true
    Keys.onEscapePressed: root.model.close()
    Component.onCompleted: { model.appear(); forceActiveFocus() }
    Component.onDestruction: model.disappear()
    Connections {
        target: root.model
        function onCloseRequested() { root.closed() }
    }

    KitText {
        wrapMode: Text.Wrap
        text: root.model.eyebrow
        size: Theme.fontCaption
        weight: Font.Medium
        font.letterSpacing: 1.5
        color: Theme.textOnSkyMuted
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
        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.model.successTitle
            size: Theme.fontTitle2
            weight: Font.Medium
            wrapMode: Text.NoWrap
        }
    }
    Column {
        objectName: "waitingState"
        visible: !root.model.succeeded
        width: parent.width
        spacing: 16
        KitText { wrapMode: Text.Wrap; text: root.model.title; size: Theme.fontTitle1; weight: Font.Medium; width: parent.width }
        KitText {
            size: Theme.fontCallout
            wrapMode: Text.Wrap
            objectName: "causeText"
            visible: root.model.showCause
            text: root.model.causeText
            weight: Font.Medium
            color: Theme.gold
            width: parent.width
        }
        KitText {
            size: Theme.fontCallout
            weight: Font.Normal
            wrapMode: Text.Wrap
            visible: root.model.showLocationBlock
            text: root.model.locationNote
            color: Theme.alpha(Theme.textOnSky, 0.62)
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
        PasswordPromptPicture {
            compact: true
            visible: root.model.showAllowButton && root.model.asksForPassword
            purpose: root.model.promptPurpose
        }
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
            color: Theme.textOnSkyMuted
            font.family: "monospace"
            font.pixelSize: Theme.fontCaption
        }
    }
}
