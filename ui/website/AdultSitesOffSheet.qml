import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The adult-sites turn-off sheet: the wait with its live countdown and the
// buttons for its state. `closed` is the presenter's.
Rectangle {
    id: root
    objectName: "adultSitesOffSheet"
    property AdultSitesOffSheetModel model: AdultSitesOffSheetModel { }
    signal closed()

    width: 460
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

    readonly property int buttons: model.buttons
    Column {
        id: column
        x: 28; y: 28
        width: parent.width - 56
        spacing: 16

        WebText { objectName: "title"; text: root.model.title; size: 24; weight: Font.Bold; width: parent.width }
        WebText { objectName: "body"; text: root.model.body; opacityOfWhite: 0.62; width: parent.width }
        WebText {
            objectName: "countdown"
            visible: root.model.showCountdown
            text: root.model.countdownText
            size: 28
            weight: Font.Bold
            width: parent.width
        }
        // waitOver
        SetupButton {
            objectName: "turnOffButton"
            visible: root.buttons === AdultSitesOffSheetModel.WaitOver
            enabled: root.model.turnOffEnabled
            text: "Turn off and reset days clean"
            onClicked: root.model.turnOff()
        }
        // strict
        WebText {
            objectName: "strictNote"
            visible: root.buttons === AdultSitesOffSheetModel.Strict
            text: root.model.strictNote
            weight: Font.Medium
            opacityOfWhite: 0.72
            width: parent.width
        }
        SetupButton {
            objectName: "keepBlockingButton"
            visible: root.buttons === AdultSitesOffSheetModel.WaitOver || root.buttons === AdultSitesOffSheetModel.Running
            primary: root.buttons === AdultSitesOffSheetModel.Running
            text: "Keep blocking"
            onClicked: root.model.keepBlocking()
        }
        SetupButton {
            objectName: "okButton"
            visible: root.buttons !== AdultSitesOffSheetModel.WaitOver
            primary: false
            text: "OK"
            onClicked: root.model.close()
        }
    }
}
