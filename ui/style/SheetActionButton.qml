import QtQuick
import Quorvanel.Style

// The wide button of a sheet's button row: a glass fill with its words
// centred. A sheet's main action sets an accent `color` and a dark
// `textColor`; a disabled one fades, so its words stay legible but quiet.
FilledButton {
    id: root
    property color textColor: Theme.textOnSky
    property real fontSize: Theme.fontSubhead

    implicitHeight: 48
    radius: Theme.radiusRow
    color: Theme.glassFill
    opacity: enabled ? 1 : 0.55
    KitText {
        text: root.text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Theme.radiusRow)
        horizontalAlignment: Text.AlignHCenter
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
        // The button's own name already says these words.
        Accessible.ignored: true
    }
}
