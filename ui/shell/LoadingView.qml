import QtQuick
import QtQuick.Controls

// Shown while the account or the content filter's state is still unknown.
Item {
    BusyIndicator {
        anchors.centerIn: parent
        width: 56
        height: 56
        running: parent.visible
        palette.dark: "white"
    }
}
