import QtQuick
import Quorvanel.Style

// Home, Progress and Settings in one bar; the highlighted one is shown.
Rectangle {
    id: bar
    property QtObject model
    width: 344
    height: 42
    radius: 21
    color: Qt.rgba(1, 1, 1, 0.06)
    border.color: Qt.rgba(1, 1, 1, 0.12)

    Rectangle {
        id: highlight
        width: (bar.width - 8) / 3
        height: bar.height - 8
        y: 4
        x: 4 + width * (bar.model ? bar.model.section : 0)
        radius: height / 2
        color: Qt.rgba(0.957, 0.706, 0.549, 0.18)
        border.color: Qt.rgba(0.957, 0.706, 0.549, 0.35)
        Behavior on x { SpringAnimation { spring: 4; damping: 0.4 } }
    }
    Row {
        x: 4
        y: 4
        Repeater {
            model: bar.model ? bar.model.sectionTitles : []
            delegate: Item {
                required property string modelData
                required property int index
                objectName: "section" + modelData
                width: (bar.width - 8) / 3
                height: bar.height - 8
                readonly property bool highlighted: bar.model.section === index
                Text {
                    anchors.centerIn: parent
                    text: modelData
                    color: Qt.rgba(1, 1, 1, parent.highlighted ? 1 : 0.72)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: parent.highlighted ? Font.Bold : Font.DemiBold
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.model.selectSection(index)
                }
            }
        }
    }
}
