import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// The editor's sheets as the blocking page shows them: over a dimmed page.
Item {
    id: root
    property string sheet: "page"
    property string pickerSearch: ""
    readonly property BlocklistPageModel page: loader.item && root.sheet === "page" ? loader.item.page : null
    readonly property AppMultiPickerModel picker: loader.item && root.sheet === "picker" ? loader.item.model : null
    width: 1100
    height: 720
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.hex("141A45") }
            GradientStop { position: 1; color: Theme.ink }
        }
    }
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    Component {
        id: pageSheet
        BlocklistPage {}
    }
    Component {
        id: pickerSheet
        AppMultiPickerSheet {
            title: "Daily limit apps"
            subtitle: "Pick the apps that share today's limit. Apps that are locked right now stay in the list."
            initialSelection: ["org.mozilla.firefox", "discord"]
            lockedIds: ["steam"]
            lockedMessage: "You can't remove an app while the daily limit is locked."
            saveTitle: "Save apps"
        }
    }
    Loader {
        id: loader
        anchors.centerIn: parent
        sourceComponent: root.sheet === "picker" ? pickerSheet : pageSheet
    }
}
