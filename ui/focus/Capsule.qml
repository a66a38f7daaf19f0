import QtQuick
import Quorvanel.Style

// A small pill button.
FilledButton {
    id: root
    property color textColor: Theme.accent
    property real fontSize: 12
    property real hPadding: 12
    property real vPadding: 6

    implicitWidth: label.implicitWidth + 2 * hPadding + leftPadding
    implicitHeight: label.implicitHeight + 2 * vPadding
    radius: height / 2
    color: Theme.alpha(Theme.accent, 0.12)
    FocusText {
        id: label
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: root.leftPadding / 2
        text: root.text
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
        Accessible.ignored: true
    }
}
