import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// Every tag the top bar can show, each on a strip of the top bar's sky.
Item {
    id: sheet
    property var models: []
    width: 1100
    height: 720
    SkyBackdrop { anchors.fill: parent }
    Column {
        anchors.centerIn: parent
        spacing: 22
        Repeater {
            model: sheet.models
            Row {
                required property var modelData
                spacing: 18
                KitText {
                    width: 180
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: modelData.label
                    color: Theme.textMuted
                    size: Theme.fontFootnote
                    weight: Font.Normal
                }
                StatusPillView {
                    anchors.verticalCenter: parent.verticalCenter
                    model: modelData.model
                }
            }
        }
    }
}
