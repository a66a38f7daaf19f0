import QtQuick
import Quorvanel.Style

// The row that opens most cards: an image, a title over a line, and
// whatever control the card puts at the trailing edge.
Item {
    id: root
    property string icon
    property real iconSize: 36
    property bool glow: false
    property string title
    property string subtitle
    property color subtitleColor: Theme.textOnSkyMuted
    property bool subtitleBold: false
    default property alias trailing: trailingHolder.data

    width: parent ? parent.width : 400
    implicitHeight: Math.max(iconSize, texts.implicitHeight, trailingHolder.childrenRect.height)
    Rectangle {
        visible: root.glow
        anchors.centerIn: image
        width: root.iconSize + 8; height: width; radius: width / 2
        color: Theme.alpha(Theme.accent, 0.22)
    }
    FocusIcon {
        id: image
        name: root.icon
        size: root.iconSize
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: texts
        anchors.left: image.right; anchors.leftMargin: 12
        anchors.right: trailingHolder.left; anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        KitText { text: root.title; heading: true; size: Theme.fontSubhead; weight: Font.DemiBold; width: parent.width; color: Theme.alpha(Theme.textOnSky, 0.92) }
        KitText {
            visible: root.subtitle !== ""
            text: root.subtitle
            size: Theme.fontFootnote
            weight: root.subtitleBold ? Font.DemiBold : Font.Medium
            color: root.subtitleColor
            width: parent.width
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
