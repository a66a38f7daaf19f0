import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// Help and questions: every question opens in place; any number can be open.
SheetFrame {
    id: sheet
    objectName: "helpSheet"
    cardWidth: 560
    cardHeight: 640
    cardColor: Theme.hex("14193A")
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
                Text {
                    text: faq.kicker
                    color: Qt.rgba(1, 1, 1, 0.45)
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    font.letterSpacing: 2
                }
                Text {
                    text: faq.title
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Black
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
                color: Qt.rgba(1, 1, 1, 0.10)
                Text {
                    id: doneText
                    anchors.centerIn: parent
                    text: "Done"
                    color: "white"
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
            color: Qt.rgba(1, 1, 1, 0.08)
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
                Text {
                    text: faq.intro
                    color: Qt.rgba(1, 1, 1, 0.62)
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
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
