import QtQuick
import Quorvanel.Style

// The small upper-case caption over each group of a gallery sheet.
Text {
    color: Theme.alpha(Theme.accent, 0.85)
    font.family: Theme.fontFamily
    font.pixelSize: 10
    font.bold: true
    font.letterSpacing: 1.6
}
