import QtQuick
import Quorvanel.Style
import Quorvanel.Website

// The permission sheet as a page presents it: over the dimmed window.
Item {
    SkyBackground { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    FilterPermissionSheet { anchors.centerIn: parent }
}
