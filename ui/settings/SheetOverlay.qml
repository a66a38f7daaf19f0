import QtQuick
import Quorvanel.Style

// One of the page's sheets on a dimmed backdrop over its parent (the owner
// puts it on the window's content so it covers the whole window); only
// made while `shown`, so each opening starts afresh. Escape, or the sheet's
// own `closed`, asks to close it.
Item {
    id: root
    property bool shown: false
    default property Component sheet
    signal dismissRequested()
    signal loaded(Item item)

    anchors.fill: parent
    z: 200
    visible: shown
    focus: shown
    Keys.onEscapePressed: root.dismissRequested()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    Loader {
        id: loader
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
        onLoaded: {
            if (item.closed)
                item.closed.connect(root.dismissRequested)
            root.loaded(item)
            root.forceActiveFocus()
        }
    }
}
