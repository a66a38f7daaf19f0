import QtQuick
import Quorvanel.Style

// One of the page's sheets on a dimmed backdrop over its parent (the owner
// puts it on the window's content so it covers the whole window); only
// made while `shown`, so each opening starts afresh. Escape, or the sheet's
// own `closed`, asks to close it.
SheetLayer {
    id: root
    default property Component sheet
    signal dismissRequested()
    signal loaded(Item item)

    z: 200
    closesOnBackdrop: false
    onEscapePressed: root.dismissRequested()

    Loader {
        id: loader
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
        onLoaded: {
            if (item.closed)
                item.closed.connect(root.dismissRequested)
            root.loaded(item)
            root.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
