import QtQuick
import Quorvanel.Style

// The window's sky background alone, with a glass card as a screen sets it.
Item {
    id: sheet
    SkyBackground {
        objectName: "sky"
        anchors.fill: parent
    }
    GlassCard {
        x: 300; y: 250
        width: 500
        Column {
            spacing: 6
            Text {
                text: "A quiet night sky"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.Black
            }
            Text {
                width: 440
                wrapMode: Text.Wrap
                text: "Ink, a soft light near the top and 26 faint stars that twinkle slowly behind every screen."
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
