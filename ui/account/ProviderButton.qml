import QtQuick
import Quorvanel.Style

// A full-width capsule of the sign-in screen: a mark and a label.
FilledButton {
    id: root
    text: root.label
    property color fill: Theme.textOnSky
    property color stroke: "transparent"
    property string mark
    property string label
    property color labelColor: Theme.black
    property bool busy: false

    width: parent ? parent.width : 360
    height: 44
    radius: Theme.radiusCard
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
        KitText {
            visible: !root.busy && root.mark !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.mark
            size: Theme.fontHeadline
            weight: Font.Bold
            color: Theme.hex("4285F4")
            Accessible.ignored: true
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.labelColor
            size: Theme.fontCallout
            weight: Font.Medium
            Accessible.ignored: true
        }
    }
}
