import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The adult-sites turn-off sheet over the dimmed window.
Item {
    SkyBackground { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    AdultSitesOffSheet { anchors.centerIn: parent }
}
