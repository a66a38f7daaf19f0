import QtQuick
import Quorvanel.Style

// Eyebrow, title and subtitle of a step, centred; the title and subtitle
// wrap and are never cut.
Column {
    id: root
    property string eyebrow
    property string title
    property string subtitle
    width: parent ? parent.width : 600

    KitText {
        objectName: "stepEyebrow"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.eyebrow
        size: Theme.fontCaption
        weight: Font.Bold
        font.letterSpacing: 1.8
        color: Theme.accent
    }
    KitText {
        objectName: "stepTitle"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        width: root.width
        text: root.title
        size: 34
        weight: Font.Black
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    KitText {
        objectName: "stepSubtitle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 520)
        text: root.subtitle
        size: Theme.fontHeadline
        color: Theme.textOnSkyMuted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        lineHeight: 1.1
    }
}
