import QtQuick
import Quorvanel.Style

// A glass surface behind a control: a faint translucent fill, an optional
// tint, and a 1 px rim that fades from the top-left to the bottom-right
// corner. The rim takes no clicks; what lies on top gets them. The window's
// snowfall keeps out of it, so no flake crosses the text on the glass.
Item {
    id: root
    property real radius: Theme.radiusCard
    property color tint: "transparent"
    property real borderOpacity: 0.16

    SnowShelter { anchors.fill: parent; radius: root.radius }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.alpha(Theme.textOnSky, 0.045)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.tint
    }
    GradientRim {
        anchors.fill: parent
        radius: root.radius
        startColor: Theme.alpha(Theme.textOnSky, root.borderOpacity)
        endColor: Theme.alpha(Theme.textOnSky, root.borderOpacity * 0.2)
    }
}
