import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The start-up card while GNOME does not tell which app is in front: the
// same offer as the Settings page's blocking card.
SheetFrame {
    id: sheet
    objectName: "frontAppOfferSheet"
    signal dismissed()
    cardWidth: 460
    cardHeight: column.implicitHeight + 56
    onCloseRequested: sheet.dismissed()

    Column {
        id: column
        x: 28
        y: 28
        width: sheet.cardWidth - 56
        spacing: 14
        Text {
            text: "GNOME ON WAYLAND"
            color: Theme.hex("E6B15A")
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 1.5
        }
        Text {
            width: parent.width
            text: FrontAppOffer.title
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "frontAppOfferBody"
            width: parent.width
            text: FrontAppOffer.body
            color: FrontAppOffer.failed ? Theme.hex("E6B15A") : Qt.rgba(1, 1, 1, 0.62)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        SheetButton {
            objectName: "frontAppOfferButton"
            visible: FrontAppOffer.buttonText !== ""
            width: parent.width
            text: FrontAppOffer.buttonText
            textColor: Theme.ink
            fill: Theme.accent
            enabled: !FrontAppOffer.busy
            onClicked: FrontAppOffer.install()
        }
        SheetButton {
            objectName: "closeFrontAppOffer"
            width: parent.width
            text: FrontAppOffer.buttonText !== "" ? FrontAppOffer.closeText : "Close"
            onClicked: sheet.dismissed()
        }
    }
}
