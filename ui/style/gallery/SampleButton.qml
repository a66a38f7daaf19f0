import QtQuick
import Quorvanel.Style

// A filled pill inside a press-style button, as the screens place them.
PressButton {
    id: button
    property string label: "Start focus"
    text: label
    cornerRadius: 20
    width: 168
    height: 44
    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        anchors.margins: 4
        radius: height / 2
        color: Theme.accent
        Text {
            anchors.centerIn: parent
            text: button.label
            color: Theme.navy
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
        }
    }
}
