import QtQuick
import Quorvanel.Style

// A neutral badge for a place the user heard of us: a tinted tile with a
// letter, never another company's logo. Without a letter, the pencil.
Rectangle {
    id: root
    property string mark
    property real hue: 0.1
    radius: Theme.radiusSmall
    color: Qt.hsla(hue, 0.38, 0.36, 1)
    border.color: Qt.hsla(hue, 0.45, 0.62, 0.6)
    border.width: 1
    KitText {
        visible: root.mark !== ""
        anchors.centerIn: parent
        text: root.mark
        size: root.mark.length > 1 ? root.height * 0.38 : root.height * 0.5
        weight: Font.Bold
    }
    Picture {
        visible: root.mark === ""
        anchors.centerIn: parent
        size: root.height * 0.78
        name: "Pencil3D"
    }
}
