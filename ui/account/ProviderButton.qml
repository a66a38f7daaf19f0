import QtQuick
import Quorvanel.Style

// A full-width capsule of the sign-in screen: a mark and a label.
FilledButton {
    id: root
    text: root.label
    property color fill: "white"
    property color stroke: "transparent"
    property string mark
    property string label
    property color labelColor: "black"
    property bool busy: false

    width: parent ? parent.width : 360
    height: 44
    radius: 22
    color: fill
    border.color: stroke
    border.width: stroke.a > 0 ? 1 : 0
    opacity: enabled || busy ? 1 : 0.55

    Row {
        anchors.centerIn: parent
        spacing: 10
        Spinner {
            visible: root.busy
            anchors.verticalCenter: parent.verticalCenter
            color: root.labelColor
        }
        // Google's letter; no maker's artwork is drawn.
        Text {
            visible: !root.busy && root.mark !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.mark
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.bold: true
            color: Theme.hex("4285F4")
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.labelColor
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
    }
}
