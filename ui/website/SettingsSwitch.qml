import QtQuick
import Quorvanel.Style

// A drawn switch for the illustration: no action, no animation.
Item {
    id: root
    property bool on: true
    width: 52; height: 32
    Accessible.name: on ? "On" : "Off"
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.on ? Theme.hex("34C759") : Theme.alpha(Theme.textOnSky, 0.18)
    }
    Rectangle {
        width: 28; height: 28; radius: Theme.radiusButton
        x: root.on ? parent.width - width - 2 : 2
        y: 3
        color: Theme.alpha(Theme.ink, 0.25)
    }
    Rectangle {
        width: 28; height: 28; radius: Theme.radiusButton
        x: root.on ? parent.width - width - 2 : 2
        y: 2
        color: Theme.textOnSky
    }
}
