import QtQuick
import Quorvanel.Style

// Holds the account card's place until the profile card is drawn: it shows
// which account is in use and offers signing out.
Card {
    id: root
    title: "ACCOUNT"
    property bool isSignedOut: true
    property string email
    property string photoKey
    signal nameConfirmed(string name)
    signal signInRequested()
    signal changeEmailRequested()
    signal signOutRequested()
    signal deleteAccountRequested()

    Text {
        width: parent.width
        wrapMode: Text.WordWrap
        text: root.isSignedOut ? "Not signed in. Your blocks, streak and note stay on this computer."
                               : (root.email.length > 0 ? root.email : "Signed in")
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
    }
}
