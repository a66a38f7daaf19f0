import QtQuick
import Quorvanel.Style

// The frame of a main-window section: a large title, an optional small line
// under it, and the section's content in a scrolling column. On a wide window
// the column is 640 wide, centred and starting at the top; its content keeps
// 32 from the column's sides and 40 from its end.
Item {
    id: root
    property string title
    property string subtitle
    default property alias content: body.data
    property alias flickable: flick

    Flickable {
        id: flick
        objectName: "sectionScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            readonly property real frameWidth: Math.min(flick.width, 640)
            x: (flick.width - frameWidth) / 2 + 32
            width: frameWidth - 64
            spacing: 0

            Item {
                objectName: "sectionHeader"
                width: parent.width
                height: root.title.length > 0 ? 28 + header.implicitHeight + 24 : 20
                Column {
                    id: header
                    y: 28
                    width: parent.width
                    visible: root.title.length > 0
                    spacing: 4
                    KitText {
                        text: root.title
                        color: Theme.textOnSky
                        size: Theme.fontTitle1
                        weight: Font.Bold
                    }
                    KitText {
                        visible: root.subtitle.length > 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: root.subtitle
                        color: Theme.textMuted
                        size: Theme.fontFootnote
                        weight: Font.Medium
                        font.letterSpacing: 1.2
                    }
                }
            }
            Column {
                id: body
                width: parent.width
            }
        }
    }
}
