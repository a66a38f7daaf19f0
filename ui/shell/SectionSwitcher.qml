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
    // Each section's picture beside its name, as the Focus tab bar has them.
    readonly property var icons: ({ "Home": "SidebarHouse3D", "Progress": "SidebarProgress3D",
                                    "Settings": "SidebarSettings3D" })
    label: Component {
        Item {
            id: cell
            property var modelData
            property bool highlighted
            readonly property string title: modelData === undefined ? "" : modelData
            Row {
                anchors.centerIn: parent
                spacing: 6
                Image {
                    objectName: "sectionIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    visible: source != ""
                    source: bar.icons[cell.title] ? Theme.image(bar.icons[cell.title]) : ""
                    sourceSize: Qt.size(36, 36)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    opacity: cell.highlighted ? 1 : 0.78
                }
                KitText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: cell.title
                    color: Theme.alpha(Theme.textOnSky, cell.highlighted ? 1 : 0.72)
                    size: Theme.fontBody
                    weight: cell.highlighted ? Font.Bold : Font.DemiBold
                    // The tab itself carries the name.
                    Accessible.ignored: true
                }
            }
        }
    }
}
