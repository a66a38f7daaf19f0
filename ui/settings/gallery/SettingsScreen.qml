import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The settings page as the main window shows it: under the window's top bar,
// over the night sky.
Item {
    id: root
    property alias page: settings
    SkyBackground { anchors.fill: parent }
    SettingsPage {
        id: settings
        anchors.fill: parent
        anchors.topMargin: 88
    }
}
