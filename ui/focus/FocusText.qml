import QtQuick
import Quorvanel.Style

// Rounded type of the blocking page.
Text {
    property real size: 13
    property int weight: Font.Medium
    color: Theme.textPrimary
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    elide: Text.ElideRight
}
