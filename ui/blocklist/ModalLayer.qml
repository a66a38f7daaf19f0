import QtQuick
import Quorvanel.Style

// A sheet over the page on a dimmed backdrop; only loaded while `shown`, so
// each opening starts afresh. Escape goes on to the page, which knows what
// to close.
SheetLayer {
    id: root
    default property Component sheet
    readonly property Item sheetItem: loader.item

    closesOnEscape: false
    Loader {
        id: loader
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
    }
}
