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
        KitText {
            text: cleanup.kicker
            color: Theme.textOnSkyMuted
            size: Theme.fontCaption
            weight: Font.Medium
            font.letterSpacing: 1.5
        }
        KitText {
            width: parent.width
            text: cleanup.title
            color: Theme.textOnSky
            size: Theme.fontTitle2
            weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        KitText {
            width: parent.width
            text: cleanup.body
            color: Theme.alpha(Theme.textOnSky, 0.62)
            size: Theme.fontCallout
            weight: Font.Normal
            lineHeight: 1.15
            wrapMode: Text.WordWrap
        }
        KitText {
            objectName: "hostsCleanupError"
            width: parent.width
            visible: cleanup.errorText.length > 0
            text: cleanup.errorText
            color: Theme.gold
            size: Theme.fontBody
            weight: Font.Normal
            wrapMode: Text.WordWrap
        }
        SheetActionButton {
            objectName: "removeOldEntries"
            width: parent.width
            text: cleanup.removeButtonText
            textColor: Theme.ink
            color: Theme.accent
            enabled: !cleanup.working
            onClicked: cleanup.removeOldEntries()
        }
        SheetActionButton {
            objectName: "notNow"
            width: parent.width
            text: cleanup.notNowButtonText
            enabled: !cleanup.working
            onClicked: cleanup.notNow()
        }
    }
}
