import QtQuick
import Quorvanel.Shell

// The window while the account or the filter's state is still unknown.
Item {
    width: 1100
    height: 720
    SkyBackdrop { anchors.fill: parent }
    LoadingView { anchors.fill: parent }
}
