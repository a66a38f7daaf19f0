import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The passcode setup sheet as it opens over the settings page.
Rectangle {
    color: Theme.ink
    PasscodeSetupSheet {
        objectName: "setupSheet"
        anchors.centerIn: parent
        height: implicitHeight
        radius: 20
        enabling: true
    }
}
