import QtQuick
import Quorvanel.Style

// The full-width button of the small sheets.
Rectangle {
    id: button
    property alias text: label.text
    property color textColor: "white"
    property color fill: Qt.rgba(1, 1, 1, 0.06)
    property bool enabled: true
    signal clicked()

    implicitHeight: 48
    radius: 12
    color: fill
    opacity: enabled ? 1 : 0.55
    Text {
        id: label
        anchors.centerIn: parent
        color: button.textColor
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
