import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The adult-sites turn-off sheet: the wait with its live countdown and the
// buttons for its state. `closed` is the presenter's.
SheetPanel {
    id: root
    objectName: "adultSitesOffSheet"
    property AdultSitesOffSheetModel model: AdultSitesOffSheetModel { }
    signal closed()

    width: 460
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

    readonly property int buttons: model.buttons
    KitText { wrapMode: Text.Wrap; objectName: "title"; text: root.model.title; size: 24; weight: Font.Bold; width: parent.width }
    KitText { size: Theme.fontCallout; weight: Font.Normal; wrapMode: Text.Wrap; objectName: "body"; text: root.model.body; color: Theme.alpha(Theme.textOnSky, 0.62); width: parent.width }
    KitText {
        wrapMode: Text.Wrap
        objectName: "countdown"
        visible: root.model.showCountdown
        text: root.model.countdownText
        size: Theme.fontTitle1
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
    KitText {
        size: Theme.fontCallout
        wrapMode: Text.Wrap
        objectName: "strictNote"
        visible: root.buttons === AdultSitesOffSheetModel.Strict
        text: root.model.strictNote
        weight: Font.Medium
        color: Theme.textOnSkySecondary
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
