import QtQuick
import Quorvanel.Style

// The window's night: ink, a soft blue and peach light near the top, the
// faint twinkling stars and, while the winter look is on, a cold light at the
// top and the bottom with the snowfall (still with reduce motion). Takes no
// pointer input.
Item {
    id: root

    // What never moves, drawn once: every frame of the stars and the snow
    // repaints its few pixels from this one picture.
    StillSky {
        objectName: "stillSky"
        anchors.fill: parent
        winterLight: WinterTheme.active ? 1 : 0
        Behavior on winterLight { NumberAnimation { duration: 600 } }
    }
    NightSkyStars {
        objectName: "nightSkyStars"
        anchors.fill: parent
    }
    HolidaySnowfall {
        objectName: "skySnowfall"
        anchors.fill: parent
        opacity: WinterTheme.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 600 } }
    }
}
