import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The passcode setup sheet as it opens over the settings page; `enabling`
// false is the sheet that turns the lock off.
Rectangle {
    property alias enabling: sheet.enabling
    color: Theme.ink
    PasscodeSetupSheet {
        id: sheet
        objectName: "setupSheet"
        anchors.centerIn: parent
        height: implicitHeight
        radius: Theme.radiusLarge
        enabling: true
    }
}
