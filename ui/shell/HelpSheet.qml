import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// Help and questions: every question opens in place; any number can be open.
SheetFrame {
    id: sheet
    objectName: "helpSheet"
    cardWidth: 560
    cardHeight: 640
    cardColor: Theme.midnight
    property alias faq: faq
    signal dismissed()
    onCloseRequested: sheet.dismissed()

    HelpFAQModel { id: faq }

    Item {
        width: 560
        height: 640
        Item {
            id: header
            width: parent.width
            height: 22 + titleColumn.implicitHeight + 22
            Column {
                id: titleColumn
                x: 22
                y: 22
                spacing: 4
                KitText {
                    text: faq.kicker
                    color: Theme.textOnSkyMuted
                    size: Theme.fontCaption
                    weight: Font.Medium
                    font.letterSpacing: 2
                }
                KitText {
                    text: faq.title
                    color: Theme.textOnSky
                    size: Theme.fontTitle2
                    weight: Font.Black
                }
            }
            FilledButton {
                objectName: "helpDone"
                anchors.right: parent.right
                anchors.rightMargin: 22
                y: 22 + 4 + 14
                width: doneText.implicitWidth + 28
                height: doneText.implicitHeight + 14
                radius: height / 2
                color: Theme.alpha(Theme.textOnSky, 0.10)
                Text {
                    id: doneText
                    anchors.centerIn: parent
                    text: "Done"
                    color: Theme.textOnSky
                }
                onClicked: sheet.dismissed()
                text: "Done"
            }
        }
        Rectangle {
            id: divider
            anchors.top: header.bottom
            width: parent.width
            height: 1
            color: Theme.glassFillRaised
        }
        Flickable {
            anchors.top: divider.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            contentHeight: list.implicitHeight + 44
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: list
                x: 22
                y: 22
                width: parent.width - 44
                spacing: 10
                KitText {
                    text: faq.intro
                    color: Theme.alpha(Theme.textOnSky, 0.62)
                    size: Theme.fontBody
                    weight: Font.Medium
                    bottomPadding: 4
                }
                Repeater {
                    model: faq.items
                    delegate: FAQRow {
                        required property var modelData
                        required property int index
                        objectName: "faqRow" + index
                        width: list.width
                        question: modelData.q
                        answer: modelData.a
                        isOpen: faq.expanded.indexOf(index) >= 0
                        onToggle: faq.toggle(index)
                    }
                }
            }
        }
    }
}
