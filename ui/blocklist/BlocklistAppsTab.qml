import QtQuick
import QtQuick.Controls
import Quorvanel.Style
import Quorvanel.Blocklist

// The Apps tab: a search over a grid of the installed apps; a click blocks
// or unblocks, and the page hears whether it was refused.
Column {
    id: root
    property var filterAppIds: null
    readonly property BlocklistAppsTabModel model: tabModel
    signal selectionAttempt(bool refused)
    spacing: 12
    // The search starts empty each time the tab comes on screen.
    onVisibleChanged: if (visible) search.text = ""

    BlocklistAppsTabModel {
        id: tabModel
        filterAppIds: root.filterAppIds
        onSelectionAttempt: (refused) => root.selectionAttempt(refused)
    }

    SearchBox {
        id: search
        objectName: "appsSearch"
        width: parent.width
        onTextChanged: tabModel.search = text
    }
    Item {
        visible: tabModel.listState === "scanning"
        objectName: "scanningState"
        width: parent.width
        height: 100
        Row {
            anchors.centerIn: parent
            spacing: 8
            Spinner { size: 18; color: Theme.textOnSkySecondary; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
            KitText { text: "Scanning installed apps…"; size: Theme.fontFootnote; weight: Font.Medium; color: Theme.textMuted; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Column {
        visible: tabModel.listState === "empty"
        objectName: "emptyState"
        width: parent.width
        topPadding: 20
        bottomPadding: 20
        spacing: 10
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 90
            source: Theme.image(WinterTheme.seasonalHouseImageName("house_0"))
            sourceSize: Qt.size(240, 180)
            fillMode: Image.PreserveAspectFit
        }
        KitText {
            weight: Font.Normal
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No apps found on this computer yet."
            size: Theme.fontCallout
            color: Theme.textOnSkyMuted
        }
    }
    Grid {
        id: grid
        objectName: "appsGrid"
        visible: tabModel.listState === "grid"
        readonly property int cells: Math.max(1, Math.floor((root.width + 10) / 230))
        readonly property real cellWidth: Math.min(320, (root.width - (cells - 1) * 10) / cells)
        columns: cells
        columnSpacing: 10
        rowSpacing: 10
        Repeater {
            model: grid.visible ? tabModel.rows : []
            AppRow {
                objectName: "appRow_" + modelData.id
                width: grid.cellWidth
                app: modelData
                onClicked: tabModel.toggle(modelData.id)
            }
        }
    }
}
