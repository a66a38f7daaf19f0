import QtQuick
import Quorvanel.Style

// Rounded type of the home and progress screens.
Text {
    property real size: 15
    property int weight: Font.Medium
    color: "white"
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    horizontalAlignment: Text.AlignHCenter
}
