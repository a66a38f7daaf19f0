import QtQuick
import Quorvanel.Style

// Every piece of the style kit on one sheet.
Rectangle {
    id: sheet
    color: Theme.ink

    Column {
        x: 40; y: 40
        width: sheet.width - 80
        spacing: 24

        Text {
            text: "Style kit"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.Black
        }
        Row {
            spacing: 12
            Repeater {
                model: [Theme.navy, Theme.peach, Theme.copper, Theme.ink, Theme.accent, Theme.bgSecondary, Theme.success, Theme.warning, Theme.danger]
                Rectangle {
                    width: 56; height: 56; radius: Theme.radiusChip
                    color: modelData
                    border.color: Qt.rgba(1, 1, 1, 0.16)
                }
            }
        }
        GlassCard {
            objectName: "card"
            width: parent.width
            Column {
                spacing: 6
                Text {
                    text: "A glass card"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    text: "Content keeps to the leading edge."
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
    }
}
