import QtQuick
import Quorvanel.Style

// One of the two projection cards under the hours slider.
Rectangle {
    id: root
    property string caption
    property color captionColor
    property string figure
    property string figureObjectName
    property color figureColor
    property string sentence
    property real sentenceOpacity: 0.52
    property color fill
    property color stroke: "transparent"
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: fill
    border.width: stroke.a > 0 ? 1 : 0
    border.color: stroke

    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 4
        OnbText { text: root.caption; size: 10; weight: Font.Bold; font.letterSpacing: 1.4; color: root.captionColor }
        OnbText {
            objectName: root.figureObjectName
            text: root.figure
            size: 26
            weight: Font.Black
            color: root.figureColor
        }
        OnbText {
            width: parent.width
            text: root.sentence
            size: 12
            whiteOpacity: root.sentenceOpacity
            wrapMode: Text.WordWrap
        }
    }
}
