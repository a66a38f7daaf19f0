import QtQuick
import Quorvanel.Style

// Shown while the account or the content filter's state is still unknown:
// a white ring turning, no text.
Item {
    Item {
        id: spinner
        anchors.centerIn: parent
        width: 44
        height: 44
        Repeater {
            model: 12
            Rectangle {
                required property int index
                x: spinner.width / 2 - width / 2
                y: 0
                width: 4
                height: 11
                radius: width / 2
                color: Theme.textOnSky
                opacity: 0.15 + 0.85 * (index / 11)
                transform: Rotation { origin.x: 2; origin.y: spinner.height / 2; angle: index * 30 }
            }
        }
        // The spokes are 30 degrees apart, so a turn of one spoke a step
        // looks like the smooth turn while drawing 12 frames a second
        // instead of every frame the screen offers.
        Timer {
            interval: 1000 / 12
            repeat: true
            running: spinner.visible && DrawingGate.allowed && !Theme.reduceMotion
            onTriggered: spinner.rotation = (spinner.rotation + 30) % 360
        }
    }
}
