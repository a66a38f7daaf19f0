import QtQuick
import Quorvanel.Style

// The background blocker is switched off: blocks stop when the user quits.
SheetFrame {
    id: sheet
    objectName: "enforcerWarningSheet"
    property QtObject model
    cardWidth: 460
    cardHeight: column.implicitHeight + 56
    onCloseRequested: sheet.model.sheetClosed()

    Column {
        id: column
        x: 28
        y: 28
        width: sheet.cardWidth - 56
        spacing: 14
        KitText {
            text: sheet.model.warningEyebrow
            color: Theme.gold
            size: Theme.fontCaption
            weight: Font.Medium
            font.letterSpacing: 1.5
        }
        KitText {
            width: parent.width
            text: sheet.model.warningTitle
            color: Theme.textOnSky
            size: Theme.fontTitle2
            weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        KitText {
            width: parent.width
            text: sheet.model.enforcerWarning
            color: Theme.alpha(Theme.textOnSky, 0.62)
            size: Theme.fontCallout
            weight: Font.Normal
            wrapMode: Text.WordWrap
        }
        SheetActionButton {
            width: parent.width
            text: sheet.model.warningOpenSettingsText
            textColor: Theme.ink
            color: Theme.accent
            onClicked: sheet.model.openLoginItemsSettings()
        }
        SheetActionButton {
            objectName: "closeEnforcerWarning"
            width: parent.width
            text: sheet.model.warningCloseText
            onClicked: sheet.model.dismissEnforcerWarning()
        }
    }
}
