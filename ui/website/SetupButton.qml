import QtQuick
import Quorvanel.Style

// A full-width button of the setup screen and the sheets: accent fill with
// ink text (primary) or a faint white fill with a hairline (secondary).
PressButton {
    id: root
    property bool primary: true
    property real minimumHeight: 48
    property real fontSize: 15
    property bool filled: true

    width: parent ? parent.width : 300
    height: Math.max(minimumHeight, label.implicitHeight + 16)
    cornerRadius: 12
    opacity: enabled ? 1 : 0.5
    Rectangle {
        anchors.fill: parent
        radius: 12
        visible: root.filled
        color: root.primary ? Theme.accent : Theme.alpha("white", 0.06)
        border.width: 1
        border.color: Theme.alpha("white", root.primary ? 0 : 0.08)
    }
    WebText {
        id: label
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        size: root.fontSize
        weight: Font.DemiBold
        color: root.primary && root.filled ? Theme.ink : "white"
    }
}
