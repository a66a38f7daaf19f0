import QtQuick
import Quorvanel.Style

// Lifts its content by 1.5 px under the pointer and lights a faint top rim;
// with reduce motion the content stays put and nothing animates.
Item {
    id: root
    default property alias content: holder.data
    property real cornerRadius: Theme.radiusCard
    property bool forceHovered: false
    readonly property bool hovered: forceHovered || hover.hovered

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: lifted
        width: root.width
        height: root.height
        y: root.hovered && !Theme.reduceMotion ? -1.5 : 0
        Behavior on y {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 260; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
        }
        Item {
            id: holder
            anchors.fill: parent
        }
        GradientRim {
            anchors.fill: parent
            radius: root.cornerRadius
            thickness: 1
            vertical: true
            startColor: Theme.alpha(Theme.textOnSky, root.hovered ? 0.22 : 0)
            endColor: Theme.alpha(Theme.textOnSky, root.hovered ? 0.04 : 0)
        }
    }
    HoverHandler { id: hover }
}
