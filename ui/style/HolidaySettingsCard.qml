import QtQuick
import Quorvanel.Style

// The settings page's winter switch, shown only in season: flipping it
// stores the switch and tells the other process (WinterTheme does both).
Column {
    id: root
    visible: WinterTheme.inSeason
    spacing: 12
    width: parent ? parent.width : 480

    KitText {
        text: WinterTheme.cardTitle
        color: Theme.textMuted
        size: Theme.fontCaption
        weight: Font.Medium
    }
    GlassCard {
        width: root.width
        Row {
            width: parent.width
            spacing: 14
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 34; height: 34
                source: Theme.image("winter_lights")
                sourceSize: Qt.size(68, 68)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 34 - 54 - 28
                spacing: 3
                KitText {
                    text: WinterTheme.cardHeadline
                    color: Theme.textPrimary
                    size: Theme.fontCallout
                    weight: Font.DemiBold
                }
                KitText {
                    width: parent.width
                    text: WinterTheme.cardDetail
                    color: Theme.textMuted
                    size: Theme.fontCaption
                    weight: Font.Medium
                    wrapMode: Text.WordWrap
                }
            }
            PeachToggle {
                objectName: "winterSwitch"
                text: WinterTheme.cardHeadline
                anchors.verticalCenter: parent.verticalCenter
                checked: WinterTheme.enabled
                onToggled: (value) => WinterTheme.enabled = value
            }
        }
    }
}
