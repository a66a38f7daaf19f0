import QtQuick
import Quorvanel.Style

// A wide button of a sheet's button row.
FilledButton {
    id: root
    property color textColor: Theme.textPrimary
    property real fontSize: 13
    property real cornerRadius: height / 2
    implicitHeight: label.implicitHeight + 24
    radius: cornerRadius
    BlocklistText {
        id: label
        text: root.text
        anchors.centerIn: parent
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
    }
}
