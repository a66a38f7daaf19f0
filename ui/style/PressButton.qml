import QtQuick
import Quorvanel.Style

// A plain button that shows nothing of its own at rest: hovering lights a
// faint fill and an accent outline with a glow, pressing sinks it to 0.98.
// The whole rectangle takes the pointer, also where the content is clear.
KitButton {
    id: root
    default property alias content: holder.data
    property real cornerRadius: Theme.radiusButton
    // For the gallery and tests: draw as if hovered or pressed.
    property bool forceHovered: false
    property bool forcePressed: false
    readonly property bool lit: forceHovered || hovered
    readonly property bool sunk: forcePressed || pressed

    focusRadius: cornerRadius
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    scale: sunk ? 0.98 : 1
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    // Glow: a few widening outlines fading out stand in for a soft shadow.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -(index + 1) * 2
            radius: root.cornerRadius + (index + 1) * 2
            color: "transparent"
            border.width: 2
            border.color: Theme.alpha(Theme.accent, 0.35 * (0.5 - index * 0.12))
            opacity: root.lit ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Theme.alpha(Theme.textOnSky, root.lit ? 0.06 : 0)
        border.width: 1
        border.color: Theme.alpha(Theme.accent, root.lit ? 0.45 : 0)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on border.color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
