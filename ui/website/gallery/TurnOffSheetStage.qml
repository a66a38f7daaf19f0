import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The adult-sites turn-off sheet over the dimmed window.
Item {
    SkyBackground { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.55) }
    AdultSitesOffSheet { anchors.centerIn: parent }
}
