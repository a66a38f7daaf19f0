import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// The top bar's status tag: Blocking (with its countdown), Filter off,
// Strict or Shield on. The first three open the blocking page.
FilledButton {
    id: pill
    objectName: "statusPill"
    // Shown always, a button only where it opens the blocking page.
    enabled: !!model && model.pillOpensBlockingPage
    text: model ? model.pillText : ""
    accessibleRole: enabled ? Accessible.Button : Accessible.StaticText
    // A countdown changes every second: it is read on request, not as the
    // name a screen reader repeats each time it changes.
    accessibleName: kind === MainWindowModel.Blocking ? "Blocking" : text
    Accessible.description: kind === MainWindowModel.Blocking ? text + " left" : ""
    onClicked: pill.model.pillClicked()
    property QtObject model
    readonly property int kind: model ? model.pillKind : MainWindowModel.None
    readonly property color tint: kind === MainWindowModel.FilterOff ? Theme.gold
                                : kind === MainWindowModel.ShieldOn ? Theme.midnight : Theme.accent

    visible: kind !== MainWindowModel.None
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, kind === MainWindowModel.ShieldOn ? 0.45 : 0.16)
    border.color: Theme.alpha(Theme.textOnSky, kind === MainWindowModel.ShieldOn ? 0.14 : 0.26)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: pill.kind === MainWindowModel.ShieldOn ? 6 : 7
            height: width
            radius: width / 2
            visible: pill.kind !== MainWindowModel.Strict
            color: pill.kind === MainWindowModel.ShieldOn ? Theme.mint
                 : pill.kind === MainWindowModel.FilterOff ? Theme.gold : Theme.accent
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.kind === MainWindowModel.Strict
            source: visible ? "qrc:/quorvanel/images/ScreenLock3D.svg" : ""
            sourceSize: Qt.size(14, 14)
            width: 14
            height: 14
        }
        KitText {
            objectName: "statusPillText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.model ? pill.model.pillText : ""
            Accessible.ignored: true
            size: pill.kind === MainWindowModel.Blocking || pill.kind === MainWindowModel.FilterOff ? 12 : 11
            weight: pill.kind === MainWindowModel.Blocking ? Font.Bold : Font.DemiBold
            color: pill.kind === MainWindowModel.FilterOff ? Theme.gold
                 : pill.kind === MainWindowModel.Strict ? Theme.accent
                 : pill.kind === MainWindowModel.ShieldOn ? Theme.textOnSkySecondary : Theme.textOnSky
        }
    }
}
