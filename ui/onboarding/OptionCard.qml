import QtQuick
import Quorvanel.Style

// A whole-card choice: picture, title, and the chosen mark at the end. The
// entire rounded card takes the click, its empty margins included. A check
// box, or a radio button where one answer is chosen (`exclusive`).
ChoiceButton {
    id: root
    property string title
    property bool chosen: false
    property real cornerRadius: 20
    property real minHeight: 74
    property real titleSize: 15
    property real markSize: 18
    property int titleLines: 2
    default property alias picture: pictureSlot.data
    property real pictureSize: 42

    // The template's own paddings, read by the layout below.
    horizontalPadding: 16
    verticalPadding: 14
    text: title
    checked: chosen
    focusRadius: cornerRadius
    implicitHeight: Math.max(minHeight, row.implicitHeight + verticalPadding * 2)

    GlassSurface {
        anchors.fill: parent
        radius: root.cornerRadius
        tint: root.chosen ? Theme.alpha(Theme.accent, 0.14) : Theme.alpha(Theme.midnight, 0.45)
        borderOpacity: root.chosen ? 0.36 : 0.12
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.alpha(Theme.accent, root.chosen ? 0.28 : (root.hovered ? 0.18 : 0))
        Behavior on border.color { ColorAnimation { duration: 160 } }
    }
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: root.horizontalPadding
        spacing: 14
        Item {
            id: pictureSlot
            width: root.pictureSize
            height: root.pictureSize
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            objectName: "optionTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: root.width - root.horizontalPadding * 2 - root.pictureSize - root.markSize - 14 * 2
            text: root.title
            size: root.titleSize
            weight: Font.DemiBold
            wrapMode: root.titleLines > 1 ? Text.WordWrap : Text.NoWrap
            maximumLineCount: root.titleLines
            elide: Text.ElideRight
        }
    }
    CheckMark {
        anchors.right: parent.right
        anchors.rightMargin: root.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        size: root.markSize
        checked: root.chosen
    }
}
