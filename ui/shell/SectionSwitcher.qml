import QtQuick
import Quorvanel.Style

// Home, Progress and Settings on the glass bar; the highlighted one is shown.
SegmentedGlassBar {
    id: bar
    property QtObject model
    width: 344
    height: 42
    items: model ? model.sectionTitles : []
    selectedIndex: model ? model.section : 0
    onSelected: (index) => bar.model.selectSection(index)
    label: Component {
        Text {
            property var modelData
            property bool highlighted
            text: modelData === undefined ? "" : modelData
            color: Qt.rgba(1, 1, 1, highlighted ? 1 : 0.72)
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: highlighted ? Font.Bold : Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
