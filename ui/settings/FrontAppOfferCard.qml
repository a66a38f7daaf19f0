import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The Settings page's blocking card while GNOME does not tell which app is in
// front: what is missing, and the one button that installs the extension.
Card {
    id: card
    objectName: "frontAppOfferCard"
    title: "BLOCKING"
    visible: FrontAppOffer.shown

    Row {
        width: parent.width
        spacing: 14
        Image {
            width: 34
            height: 34
            source: Theme.image("ScreenApps3D")
            sourceSize: Qt.size(68, 68)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Column {
            width: parent.width - 34 - 14
            spacing: 8
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: FrontAppOffer.title
                color: Theme.textPrimary
                size: Theme.fontCallout
                weight: Font.DemiBold
            }
            KitText {
                objectName: "frontAppOfferBody"
                width: parent.width
                wrapMode: Text.WordWrap
                text: FrontAppOffer.body
                color: FrontAppOffer.failed ? Theme.gold : Theme.textMuted
                size: Theme.fontFootnote
                weight: Font.Medium
                lineHeight: 1.15
            }
            FilledButton {
                objectName: "frontAppOfferButton"
                visible: FrontAppOffer.buttonText !== ""
                enabled: !FrontAppOffer.busy
                text: FrontAppOffer.buttonText
                width: buttonLabel.implicitWidth + 28
                height: buttonLabel.implicitHeight + 14
                radius: height / 2
                color: Theme.accent
                opacity: FrontAppOffer.busy ? 0.6 : pressed ? 0.85 : 1
                KitText {
                    id: buttonLabel
                    anchors.centerIn: parent
                    text: FrontAppOffer.buttonText
                    color: Theme.navy
                    size: Theme.fontFootnote
                    weight: Font.DemiBold
                    Accessible.ignored: true
                }
                onClicked: FrontAppOffer.install()
            }
        }
    }
}
