import QtQuick
import Quorvanel.Style

// A sheet layer whose sheet is made only while `shown`, so each opening
// starts afresh. `loaded` hands the new sheet to its owner.
SheetLayer {
    id: root
    default property Component sheet
    readonly property Item sheetItem: loader.item
    signal loaded(Item item)

    Loader {
        id: loader
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
        onLoaded: root.loaded(item)
    }
}
