import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// A slider: a faint track filled with the accent up to a white knob. The
// arrows step it; the owner reads `moved` like a drag.
T.Slider {
    id: root
    property real knobSize: 26

    focusPolicy: Qt.StrongFocus
    implicitHeight: 32
    implicitWidth: 200
    snapMode: T.Slider.SnapAlways
    Accessible.name: text
    property string text
    // Assistive technology reads the range under these names; its steps
    // tell the owner as a drag would.
    readonly property real minimumValue: from
    readonly property real maximumValue: to
    Accessible.onIncreaseAction: { increase(); moved() }
    Accessible.onDecreaseAction: { decrease(); moved() }

    background: Item {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - 3
        width: root.availableWidth
        height: 6
        Rectangle { anchors.fill: parent; radius: Theme.radiusTiny; color: Theme.glassStroke }
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: Theme.radiusTiny
            color: Theme.accent
        }
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.knobSize; height: root.knobSize; radius: root.knobSize / 2
        color: Theme.textOnSky
        border.color: Theme.alpha(Theme.accent, 0.8)
        border.width: 2
        FocusRing { control: root; cornerRadius: parent.radius }
    }
}
