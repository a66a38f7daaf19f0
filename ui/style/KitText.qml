import QtQuick
import Quorvanel.Style

// The rounded type every screen writes with. Screen readers read it as
// static text under its own words, so headings, counters and status lines
// reach them without each screen saying so.
Text {
    property real size: Theme.fontBody
    property int weight: Font.Medium

    color: Theme.textOnSky
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
