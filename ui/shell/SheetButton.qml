import QtQuick
import Quorvanel.Style

// The full-width button of the small sheets.
FilledButton {
    id: button
    property color textColor: "white"
    property color fill: Qt.rgba(1, 1, 1, 0.06)

    implicitHeight: 48
    radius: 12
    color: fill
    opacity: enabled ? 1 : 0.55
    Text {
        id: label
        text: button.text
        anchors.centerIn: parent
        color: button.textColor
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
