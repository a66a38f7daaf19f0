import QtQuick
import Quorvanel.Style

// A sheet, alert or overlay over the whole page on a dimmed backdrop; only
// there while `shown`, so each opening starts afresh.
Item {
    id: root
    property bool shown: false
    property bool closesOnBackdrop: true
    default property Component sheet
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
            onClicked: if (root.closesOnBackdrop) root.backdropClicked()
        }
    }
    Loader {
        anchors.centerIn: parent
        active: root.shown
        sourceComponent: root.sheet
    }
}
