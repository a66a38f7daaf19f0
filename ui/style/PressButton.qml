import QtQuick
import Quorvanel.Style

// A plain button that shows nothing of its own at rest: hovering lights a
// faint fill and an accent outline with a glow, pressing sinks it to 0.98.
// The whole rectangle takes the pointer, also where the content is clear.
Item {
    id: root
    default property alias content: holder.data
    property real cornerRadius: Theme.radiusButton
    property bool enabled: true
    // For the gallery and tests: draw as if hovered or pressed.
    property bool forceHovered: false
    property bool forcePressed: false
    readonly property bool hovered: forceHovered || hover.hovered
    readonly property bool pressed: forcePressed || tap.pressed
    signal clicked()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    scale: pressed ? 0.98 : 1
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
            opacity: root.hovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: Qt.rgba(1, 1, 1, root.hovered ? 0.06 : 0)
        border.width: 1
        border.color: Theme.alpha(Theme.accent, root.hovered ? 0.45 : 0)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Behavior on border.color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        id: tap
        enabled: root.enabled
        gesturePolicy: TapHandler.WithinBounds
        onTapped: root.clicked()
    }
}
