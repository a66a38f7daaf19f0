import QtQuick
import Quorvanel.Style

// Rounded type of the first-run screens: white unless told, wrapping only
// where a width is given.
Text {
    property real size: 13
    property int weight: Font.Medium
    property real whiteOpacity: 1
    color: Qt.rgba(1, 1, 1, whiteOpacity)
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
}
