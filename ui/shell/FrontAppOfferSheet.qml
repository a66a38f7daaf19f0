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
        KitText {
            text: "GNOME ON WAYLAND"
            color: Theme.gold
            size: Theme.fontCaption
            weight: Font.Medium
            font.letterSpacing: 1.5
        }
        KitText {
            width: parent.width
            text: FrontAppOffer.title
            color: Theme.textOnSky
            size: Theme.fontTitle2
            weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        KitText {
            objectName: "frontAppOfferBody"
            width: parent.width
            text: FrontAppOffer.body
            color: FrontAppOffer.failed ? Theme.gold : Theme.alpha(Theme.textOnSky, 0.62)
            size: Theme.fontCallout
            weight: Font.Normal
            wrapMode: Text.WordWrap
        }
        SheetActionButton {
            objectName: "frontAppOfferButton"
            visible: FrontAppOffer.buttonText !== ""
            width: parent.width
            text: FrontAppOffer.buttonText
            textColor: Theme.ink
            color: Theme.accent
            enabled: !FrontAppOffer.busy
            onClicked: FrontAppOffer.install()
        }
        SheetActionButton {
            objectName: "closeFrontAppOffer"
            width: parent.width
            text: FrontAppOffer.buttonText !== "" ? FrontAppOffer.closeText : "Close"
            onClicked: sheet.dismissed()
        }
    }
}
