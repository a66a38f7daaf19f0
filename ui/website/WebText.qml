import QtQuick
import Quorvanel.Style

// Rounded type of the website screens; wraps to its full height unless told
// otherwise.
Text {
    property real size: 14
    property int weight: Font.Normal
    property real opacityOfWhite: 1
    color: Theme.alpha("white", opacityOfWhite)
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    wrapMode: Text.Wrap
}
