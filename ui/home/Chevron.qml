import QtQuick
import Quorvanel.Style

// A month-paging chevron: a 32-point square that is clickable throughout.
KitButton {
    id: root
    property string symbol
    property bool enabledLook: true
    property string accessibleName
    width: 32; height: 32
    focusRadius: width / 2
    text: accessibleName
    Image {
        anchors.centerIn: parent
        width: 14; height: 14
        source: Theme.image(root.symbol)
        sourceSize: Qt.size(28, 28)
        opacity: root.enabledLook ? 1 : 0.22
        Accessible.ignored: true
    }
}
