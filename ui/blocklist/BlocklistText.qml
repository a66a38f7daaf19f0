import QtQuick
import Quorvanel.Style

// Rounded type of the blocklist editor.
Text {
    property real size: 13
    property int weight: Font.Normal
    color: Theme.textPrimary
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    elide: Text.ElideRight
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 1000
}
