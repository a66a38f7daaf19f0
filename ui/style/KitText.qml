import QtQuick
import Quorvanel.Style

// The rounded type every screen writes with. Screen readers read it as
// static text under its own words (a heading where it is a title), so
// headings, counters and status lines reach them without each screen saying
// so.
Text {
    property real size: Theme.fontBody
    property int weight: Font.Medium

    color: Theme.textOnSky
    font.family: Theme.fontFamily
    font.pixelSize: size
    font.weight: weight
    elide: Text.ElideRight
    // Type of the title sizes is a page's or a section's title: a screen
    // reader lists it among the headings to jump between.
    property bool heading: size >= Theme.fontTitle2
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
