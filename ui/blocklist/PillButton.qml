import QtQuick
import Quorvanel.Style

// A capsule with an optional leading picture and a text; the capsule takes
// the click.
FilledButton {
    id: root
    property string imageSource: ""
    property string symbol: ""
    property real symbolSize: 10
    property color textColor: Theme.textPrimary
    property real fontSize: Theme.fontFootnote
    property int fontWeight: Font.Normal
    property real hPadding: 12
    property real vPadding: 7
    implicitWidth: content.implicitWidth + 2 * hPadding
    implicitHeight: Math.max(label.implicitHeight, 15) + 2 * vPadding
    radius: height / 2
    color: Theme.glassFill
    border.width: 1
    border.color: Theme.alpha(Theme.textOnSky, 0.15)
    clip: true
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Image {
            visible: root.imageSource !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            source: root.imageSource
            sourceSize: Qt.size(30, 30)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Symbol {
            visible: root.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            size: root.symbolSize
        }
        KitText {
            id: label
            text: root.text
            anchors.verticalCenter: parent.verticalCenter
            size: root.fontSize
            weight: root.fontWeight
            color: root.textColor
        }
    }
}
