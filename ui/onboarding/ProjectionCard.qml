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
    property real sentenceOpacity: 0.55
    property color fill
    property color stroke: "transparent"
    implicitHeight: column.implicitHeight + 28
    radius: Theme.radiusPanel
    color: fill
    border.width: stroke.a > 0 ? 1 : 0
    border.color: stroke

    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 4
        KitText { text: root.caption; size: Theme.fontMicro; weight: Font.Bold; font.letterSpacing: 1.4; color: root.captionColor }
        KitText {
            objectName: root.figureObjectName
            text: root.figure
            size: Theme.fontHero
            weight: Font.Black
            color: root.figureColor
        }
        KitText {
            width: parent.width
            text: root.sentence
            size: Theme.fontFootnote
            color: Theme.alpha(Theme.textOnSky, root.sentenceOpacity)
            wrapMode: Text.WordWrap
        }
    }
}
