import QtQuick
import Quorvanel.Style

// A sheet over the page on a dimmed backdrop; only loaded while `shown`, so
// each opening starts afresh.
Item {
    id: root
    property bool shown: false
    default property Component sheet
    readonly property Item sheetItem: loader.item
    signal backdropClicked()
    anchors.fill: parent
    z: 100
    visible: shown
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.backdropClicked()
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    Loader {
        id: loader
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
    }
}
