import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The amber card that says adult sites are not blocked right now, why, and
// the one action that fixes it here, or that the filter refuses its
// blocklist file. Takes no
// space while hidden.
Rectangle {
    id: root
    objectName: "filterWarningCard"
    property FilterWarningCardModel model: FilterWarningCardModel { }
    property bool compact: false
    readonly property real inset: compact ? 14 : 16

    visible: model.visible
    width: parent ? parent.width : 480
    height: visible ? column.implicitHeight + 2 * inset : 0
    radius: Theme.radiusPanel
    color: Theme.alpha(Theme.gold, 0.12)
    border.width: 1
    border.color: Theme.alpha(Theme.gold, 0.42)

    Column {
        id: column
        x: root.inset; y: root.inset
        width: parent.width - 2 * root.inset
        spacing: 10
        Row {
            spacing: 8
            Image {
                width: 22; height: 22
                source: Theme.image("Adult18Crossed3D")
                sourceSize: Qt.size(44, 44)
                smooth: true
                anchors.verticalCenter: parent.verticalCenter
            }
            KitText {
                text: root.model.header
                size: root.compact ? 14 : 15
                weight: Font.Bold
                wrapMode: Text.NoWrap
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        KitText {
            wrapMode: Text.Wrap
            objectName: "healthTitle"
            visible: text !== ""
            text: root.model.healthTitle
            size: Theme.fontBody
            weight: Font.Medium
            color: Theme.alpha(Theme.textOnSky, 0.76)
            width: parent.width
        }
        KitText {
            wrapMode: Text.Wrap
            objectName: "fileProblem"
            visible: text !== ""
            text: root.model.fileProblem
            size: Theme.fontBody
            weight: Font.Medium
            color: Theme.alpha(Theme.textOnSky, 0.76)
            width: parent.width
        }
        KitText {
            wrapMode: Text.Wrap
            objectName: "instruction"
            visible: text !== ""
            text: root.model.instruction
            size: Theme.fontFootnote
            weight: Font.Medium
            color: Theme.alpha(Theme.textOnSky, 0.58)
            width: parent.width
        }
        // What the last try did: the prompt closed, or systemd's reason.
        KitText {
            wrapMode: Text.Wrap
            objectName: "outcome"
            visible: text !== ""
            text: root.model.outcome
            size: Theme.fontFootnote
            weight: Font.Medium
            color: Theme.alpha(Theme.textOnSky, 0.76)
            width: parent.width
        }
        CardButton {
            objectName: "primaryAction"
            visible: root.model.showActions
            text: root.model.primaryTitle
            enabled: root.model.primaryEnabled
            onClicked: root.model.primary()
        }
    }

    component CardButton: PressButton {
        id: button
        property bool primary: true
        width: label.implicitWidth + 28
        height: 36
        cornerRadius: 10
        opacity: enabled ? 1 : 0.55
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusChip
            color: button.primary ? Theme.accent : Theme.glassFillRaised
        }
        KitText {
            id: label
            anchors.centerIn: parent
            text: button.text
            size: Theme.fontBody
            weight: Font.DemiBold
            wrapMode: Text.NoWrap
            color: button.primary ? Theme.ink : Theme.textOnSky
        }
    }
}
