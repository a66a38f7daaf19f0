import QtQuick
import Quorvanel.Style

// A full-width button of the setup screen and the sheets: accent fill with
// ink text (primary) or a faint white fill with a hairline (secondary).
PressButton {
    id: root
    property bool primary: true
    property real minimumHeight: 48
    property real fontSize: Theme.fontSubhead
    property bool filled: true

    width: parent ? parent.width : 300
    height: Math.max(minimumHeight, label.implicitHeight + 16)
    cornerRadius: 12
    opacity: enabled ? 1 : 0.5
    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusRow
        visible: root.filled
        color: root.primary ? Theme.accent : Theme.glassFill
        border.width: 1
        border.color: Theme.alpha(Theme.textOnSky, root.primary ? 0 : 0.08)
    }
    KitText {
        wrapMode: Text.Wrap
        id: label
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        size: root.fontSize
        weight: Font.DemiBold
        color: root.primary && root.filled ? Theme.ink : Theme.textOnSky
    }
}
