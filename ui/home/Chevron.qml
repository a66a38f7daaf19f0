import QtQuick
import Quorvanel.Style

// A month-paging chevron: a 32-point square that is clickable throughout.
Item {
    id: root
    property string symbol
    property bool enabledLook: true
    property string accessibleName
    signal clicked()
    width: 32; height: 32
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Image {
        anchors.centerIn: parent
        width: 14; height: 14
        source: Theme.image(root.symbol)
        sourceSize: Qt.size(28, 28)
        opacity: root.enabledLook ? 1 : 0.22
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: root.enabledLook ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
