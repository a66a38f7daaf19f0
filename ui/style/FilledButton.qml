import QtQuick
import Quorvanel.Style

// A KitButton standing on a rounded fill: the shape most of the screens'
// small buttons, pills and rows draw. `color`, `radius` and `border` are the
// fill's, so a button keeps the look it had as a plain rectangle.
KitButton {
    id: root
    property alias color: fill.color
    property alias radius: fill.radius
    property alias border: fill.border

    focusRadius: fill.radius
    Rectangle {
        id: fill
        anchors.fill: parent
        color: "transparent"
    }
    // A see-through fill is glass: the snowfall keeps out of it.
    SnowShelter { anchors.fill: parent; radius: fill.radius; visible: fill.color.a > 0 }
}
