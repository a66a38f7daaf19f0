import QtQuick
import Quorvanel.Style
import Quorvanel.Account

// The account card alone on the window's sky, as the settings page holds it.
Item {
    id: root
    property bool signedOut: true
    property string email
    property string photoKey: "signed-out"

    SkyBackground { anchors.fill: parent }
    ProfileCard {
        objectName: "card"
        width: 560
        x: (root.width - width) / 2
        y: 80
        isSignedOut: root.signedOut
        email: root.email
        photoKey: root.photoKey
    }
}
