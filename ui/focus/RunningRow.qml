import QtQuick
import Quorvanel.Style

// One running schedule or quick block inside the active-block card.
Rectangle {
    id: root
    property string icon
    property string text
    property string until
    default property alias actions: actionRow.data

    height: 36
    radius: Theme.radiusRow
    color: Theme.alpha(Theme.textOnSky, 0.05)
    FocusIcon {
        id: image
        x: 12
        name: root.icon
        size: 18
        anchors.verticalCenter: parent.verticalCenter
    }
    KitText {
        anchors.left: image.right; anchors.leftMargin: 8
        anchors.right: untilText.left; anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        size: Theme.fontFootnote
        weight: Font.DemiBold
        color: Theme.alpha(Theme.textOnSky, 0.88)
    }
    KitText {
        id: untilText
        anchors.right: actionRow.left; anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.until
        size: Theme.fontCaption
        color: Theme.textOnSkyMuted
    }
    Row {
        id: actionRow
        anchors.right: parent.right; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
