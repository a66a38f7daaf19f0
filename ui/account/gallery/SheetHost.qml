import QtQuick
import Quorvanel.Style
import Quorvanel.Account

// An account sheet over the dimmed window, as the settings page shows it.
Item {
    id: root
    property string kind: "changeEmail"

    SkyBackground { anchors.fill: parent }
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    Loader {
        anchors.centerIn: parent
        sourceComponent: root.kind === "deleteAccount" ? deleteSheet : changeSheet
    }
    Component { id: changeSheet; ChangeEmailSheet { objectName: "sheet" } }
    Component { id: deleteSheet; DeleteAccountSheet { objectName: "sheet" } }
}
