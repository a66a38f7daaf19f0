import QtQuick
import Quorvanel.Style

// A sheet, alert or overlay over the whole page on a dimmed backdrop; only
// there while `shown`, so each opening starts afresh. Escape goes on to the
// page, which closes whatever is topmost.
SheetLayer {
    id: root
    default property Component sheet

    closesOnEscape: false
    Loader {
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
    }
}
