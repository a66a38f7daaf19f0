import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The filter warning card at a home-screen width, full and compact.
Item {
    SkyBackground { anchors.fill: parent }
    Column {
        anchors.centerIn: parent
        width: 560
        spacing: 28
        FilterWarningCard { }
        FilterWarningCard { compact: true }
    }
}
