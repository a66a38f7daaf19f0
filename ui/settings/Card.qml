import QtQuick
import Quorvanel.Style

// A titled glass card grouping the rows of one topic; callers pass the title
// in capitals.
GlassCard {
    id: card
    property string title
    default property alias rows: rowsColumn.data

    width: parent ? parent.width : 480

    Column {
        width: parent.width
        spacing: 12
        KitText {
            text: card.title
            color: Theme.textOnSkyMuted
            size: Theme.fontCaption
            weight: Font.Medium
            font.letterSpacing: 1.5
        }
        Column {
            id: rowsColumn
            width: parent.width
        }
    }
}
