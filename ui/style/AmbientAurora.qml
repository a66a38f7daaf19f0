import QtQuick
import Quorvanel.Style

// A glow from the top middle: while active an accent light that swells and
// fades every 5.5 seconds, otherwise a cool blue one. Still with reduce motion.
//
// A picture painted again only when its colours change: the swell moves the
// accent's strength by a few levels of a pixel a second, so it is shown in
// those steps, on the decorations' clock, and the window draws nothing for it
// in between (a shape would be drawn again, with all under it, on every frame
// of the software renderer, and an animation would ask for a frame at the
// display's rate).
Item {
    id: root
    property bool isActive: false
    // Rounds the glow's corners to those of the card it lights.
    property real radius: 0
    // 0 at rest, 1 at the fullest swell.
    property real breath: 0

    readonly property color firstColor: Theme.mix(Theme.alpha(Theme.hex("5C69D4"), 0.1),
                                                  Theme.alpha(Theme.accent, 0.09 + 0.07 * breath), activeFade)
    readonly property color secondColor: Theme.alpha(Theme.hex("2B3278"), 0.06 + 0.06 * activeFade)
    // Turning active fades over 0.6 s.
    property real activeFade: isActive ? 1 : 0
    Behavior on activeFade { NumberAnimation { duration: 600; easing.type: Easing.InOutQuad } }

    RadialGlow {
        anchors.fill: parent
        cornerRadius: root.radius
        centre: Qt.point(width / 2, 0)
        radius: 360
        focalRadius: 10
        innerColor: root.firstColor
        middleColor: root.secondColor
        outerColor: "transparent"
    }

    // Swells over 5.5 s and fades over 5.5 s, easing in and out, in steps of
    // a twentieth: about what an 8-bit pixel of the accent shows.
    FrameClock {
        running: !Theme.reduceMotion && DrawingGate.allowed && root.isActive
        framesPerSecond: 4
        onTicked: {
            const t = (Date.now() / 1000) % 11
            const u = t < 5.5 ? t / 5.5 : (11 - t) / 5.5
            const eased = u < 0.5 ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u)
            root.breath = Math.round(eased * 20) / 20
        }
        onRunningChanged: if (!running) root.breath = 0
    }
}
