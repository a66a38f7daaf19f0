import QtQuick
import QtQuick.Controls
import Quorvanel.Style
import Quorvanel.Website

// The window gate's website-blocking step: the steps page until the filter
// is seen active, then the done page. `continued` is the gate's action.
Item {
    id: root
    objectName: "blockingSetupPage"
    property BlockingSetupViewModel model: BlockingSetupViewModel { }
    signal continued()

    Component.onCompleted: model.appear()
    Component.onDestruction: model.disappear()
    Connections {
        target: root.model
        function onContinueRequested() { root.continued() }
    }

    SkyBackground { anchors.fill: parent }

    Flickable {
        id: steps
        objectName: "stepsPage"
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.model.showDone ? 0 : 1
        Behavior on opacity { SpringAnimation { spring: 3; damping: 0.8; epsilon: 0.01 } }
        contentWidth: width
        contentHeight: column.implicitHeight + 88
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }

        Column {
            id: column
            width: Math.min(560, steps.width) - 64
            x: (steps.width - width) / 2
            y: 44
            spacing: 18

            WebText {
                text: root.model.eyebrow
                size: 11
                weight: Font.Medium
                font.letterSpacing: 1.5
                opacityOfWhite: 0.45
                width: parent.width
            }
            WebText { text: root.model.title; size: 28; weight: Font.Black; width: parent.width }
            WebText { text: root.model.explanation; opacityOfWhite: 0.62; width: parent.width }
            WebText {
                objectName: "locationNote"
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
            Repeater {
                model: root.model.steps
                StepRow {
                    required property int index
                    required property string modelData
                    number: String(index + 1)
                    text: modelData
                }
            }
            PasswordPromptPicture { }
            SetupButton {
                objectName: "allowButton"
                visible: root.model.showAllowButton
                enabled: !root.model.isWorking
                text: root.model.allowTitle
                onClicked: root.model.allowWebsiteBlocking()
            }
            Row {
                objectName: "busyLine"
                visible: root.model.isWorking
                spacing: 8
                height: 32
                BusyIndicator {
                    width: 20; height: 20
                    running: parent.visible
                    anchors.verticalCenter: parent.verticalCenter
                    palette.dark: "white"
                }
                WebText {
                    text: root.model.busyText
                    size: 13
                    opacityOfWhite: 0.62
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                }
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
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }

    Column {
        id: done
        objectName: "donePage"
        visible: opacity > 0
        opacity: root.model.showDone ? 1 : 0
        scale: root.model.showDone ? 1 : 0.96
        Behavior on opacity { SpringAnimation { spring: 3; damping: 0.8; epsilon: 0.01 } }
        Behavior on scale { SpringAnimation { spring: 3; damping: 0.8; epsilon: 0.005 } }
        width: Math.min(440, root.width) - 64
        anchors.centerIn: parent
        spacing: 16
        CheckBadge { anchors.horizontalCenter: parent.horizontalCenter }
        WebText {
            text: root.model.doneTitle
            size: 28
            weight: Font.Black
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
        WebText {
            text: root.model.doneText
            opacityOfWhite: 0.62
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
        SetupButton {
            objectName: "continueButton"
            text: root.model.continueTitle
            enabled: root.model.showDone
            onClicked: root.model.continueNow()
        }
    }
}
