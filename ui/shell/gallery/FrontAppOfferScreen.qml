import QtQuick
import Quorvanel.Shell

// The main window at start-up on GNOME without the front-app extension: the
// offer's card over Home.
Item {
    width: 1100
    height: 720

    SkyBackdrop { anchors.fill: parent }
    MainWindowView { anchors.fill: parent }
    FrontAppOfferSheet { }
}
