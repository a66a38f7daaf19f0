import QtQuick
import Quorvanel.Style

// The night sky behind every screen of the gate and the window: the style
// kit's sky with its stars and, while the winter look is on, a cold light at
// the top and the bottom and the snowfall (still with reduce motion).
Item {
    objectName: "skyBackdrop"

    SkyBackground { anchors.fill: parent }
    Item {
        objectName: "winterSky"
        anchors.fill: parent
        opacity: WinterTheme.active ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 600 } }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.alpha(Theme.hex("9CC4FF"), 0.06) }
                GradientStop { position: 0.3; color: "transparent" }
                GradientStop { position: 0.78; color: "transparent" }
                GradientStop { position: 1.0; color: Theme.alpha(Theme.hex("B8D4FF"), 0.045) }
            }
        }
        HolidaySnowfall {
            objectName: "skySnowfall"
            anchors.fill: parent
        }
    }
}
