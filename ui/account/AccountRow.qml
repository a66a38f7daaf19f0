import QtQuick
import Quorvanel.Style

// One row of the account card: illustration, title (and a subtitle that
// wraps), a chevron; the whole row takes the click.
KitButton {
    id: root
    text: root.title
    Accessible.description: root.subtitle
    property string image
    property string title
    property string subtitle
    property color tint: Theme.textPrimary

    width: parent ? parent.width : 320
    implicitHeight: Math.max(26, texts.implicitHeight) + 8

    Row {
        id: line
        y: 4
        width: parent.width
        spacing: 12
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 26; height: 26
            sourceSize: Qt.size(52, 52)
            source: Theme.image(root.image)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 26 - 12 - 12 - 10
            spacing: 2
            KitText {
                text: root.title
                color: root.tint
                size: Theme.fontBody
                weight: Font.DemiBold
                Accessible.ignored: true
            }
            KitText {
                visible: root.subtitle !== ""
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.subtitle
                color: Theme.textMuted
                size: Theme.fontMicro
                weight: Font.Medium
                Accessible.ignored: true
            }
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 10; height: 10
            sourceSize: Qt.size(20, 20)
            source: Theme.image("symbol-chevron-right")
            opacity: 0.6
        }
    }
}
