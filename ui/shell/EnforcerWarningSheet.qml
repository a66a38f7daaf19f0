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
        Text {
            text: sheet.model.warningEyebrow
            color: Theme.hex("E6B15A")
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 1.5
        }
        Text {
            width: parent.width
            text: sheet.model.warningTitle
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            text: sheet.model.enforcerWarning
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        SheetButton {
            width: parent.width
            text: sheet.model.warningOpenSettingsText
            textColor: Theme.ink
            fill: Theme.accent
            onClicked: sheet.model.openLoginItemsSettings()
        }
        SheetButton {
            objectName: "closeEnforcerWarning"
            width: parent.width
            text: sheet.model.warningCloseText
            onClicked: sheet.model.dismissEnforcerWarning()
        }
    }
}
