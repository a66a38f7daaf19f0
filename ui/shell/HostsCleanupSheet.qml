import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// Offers to remove the block an older version left in the hosts file.
SheetFrame {
    id: sheet
    objectName: "hostsCleanupSheet"
    cardWidth: 480
    cardHeight: column.implicitHeight + 56
    onCloseRequested: if (!cleanup.working) sheet.dismissed()
    signal dismissed()

    LegacyHostsCleanup {
        id: cleanup
        onDismissed: sheet.dismissed()
    }

    Column {
        id: column
        x: 28
        y: 28
        width: 480 - 56
        spacing: 16
        Text {
            text: cleanup.kicker
            color: Qt.rgba(1, 1, 1, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 1.5
        }
        Text {
            width: parent.width
            text: cleanup.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            text: cleanup.body
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            lineHeight: 1.15
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "hostsCleanupError"
            width: parent.width
            visible: cleanup.errorText.length > 0
            text: cleanup.errorText
            color: Theme.hex("E6B15A")
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
        SheetButton {
            objectName: "removeOldEntries"
            width: parent.width
            text: cleanup.removeButtonText
            textColor: Theme.ink
            fill: Theme.accent
            enabled: !cleanup.working
            onClicked: cleanup.removeOldEntries()
        }
        SheetButton {
            objectName: "notNow"
            width: parent.width
            text: cleanup.notNowButtonText
            enabled: !cleanup.working
            onClicked: cleanup.notNow()
        }
    }
}
