import QtQuick
import Quorvanel.Style

// A card row that opens something: picture, title, optional line under it
// and a chevron. The whole row takes the click, the gap included.
KitButton {
    id: root
    text: root.title
    Accessible.description: root.subtitle
    property string image
    property string title
    property string subtitle

    width: parent ? parent.width : 400
    implicitHeight: Math.max(28, texts.implicitHeight) + 8

    Rectangle {
        anchors.fill: parent
        anchors.margins: -6
        radius: Theme.radiusChip
        color: Theme.alpha(Theme.textOnSky, root.pressed ? 0.08 : root.hovered ? 0.04 : 0)
    }
    Image {
        id: picture
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        source: root.image.length > 0 ? Theme.image(root.image) : ""
        sourceSize: Qt.size(56, 56)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Column {
        id: texts
        anchors.left: picture.right
        anchors.leftMargin: 12
        anchors.right: chevron.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        KitText {
            text: root.title
            color: Theme.textPrimary
            size: Theme.fontCallout
            weight: Font.DemiBold
            Accessible.ignored: true
        }
        KitText {
            visible: root.subtitle.length > 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.subtitle
            color: Theme.textMuted
            size: Theme.fontCaption
            weight: Font.Medium
            Accessible.ignored: true
        }
    }
    Image {
        id: chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 11
        height: 11
        opacity: 0.5
        source: Theme.image("symbol-chevron-right")
        sourceSize: Qt.size(22, 22)
    }
}
