import QtQuick
import Quorvanel.Style

// A wide button of a sheet's button row.
Rectangle {
    id: root
    property alias text: label.text
    property color textColor: Theme.textPrimary
    property real fontSize: 13
    property real cornerRadius: height / 2
    signal clicked()
    implicitHeight: label.implicitHeight + 24
    radius: cornerRadius
    BlocklistText {
        id: label
        anchors.centerIn: parent
        size: root.fontSize
        weight: Font.DemiBold
        color: root.textColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
