import QtQuick
import Quorvanel.Style

// The window's night: ink, a soft blue and peach light near the top, the
// faint twinkling stars and, while the winter look is on, a cold light at the
// top and the bottom with the snowfall (still with reduce motion). Takes no
// pointer input.
NightSky {
    objectName: "nightSky"
    winter: WinterTheme.active ? 1 : 0
    Behavior on winter { NumberAnimation { duration: 600 } }
}
