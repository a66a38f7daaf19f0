import QtQuick
import Quorvanel.Style

// The frame of the account sheets: a header of eyebrow, title and
// description, the sheet's fields, the error line, and Cancel beside the
// confirm button (which shows a small spinner while `busy`).
Rectangle {
    id: root
    default property alias fields: fieldColumn.data
    property string eyebrow
    property color eyebrowColor: Theme.textMuted
    property string title
    property string description
    property string error
    property string confirmTitle
    property color confirmFill: Theme.paletteAccent
    property color confirmText: "black"
    property bool confirmEnabled: true
    property bool busy: false
    signal cancel()
    signal confirm()

    width: 420
    implicitHeight: content.implicitHeight + 44
    radius: 18
    color: Theme.navy
    border.color: Qt.rgba(1, 1, 1, 0.10)
    MouseArea { anchors.fill: parent } // clicks on the sheet stay on it

    Column {
        id: content
        x: 22; y: 22
        width: parent.width - 44
        spacing: 16

        Column {
            width: parent.width
            spacing: 4
            Text {
                text: root.eyebrow
                color: root.eyebrowColor
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                font.letterSpacing: 2
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.title
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.Black
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.description
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }

        Column {
            id: fieldColumn
            width: parent.width
            spacing: 16
        }

        Text {
            objectName: "errorLine"
            visible: root.error !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.error
            color: Theme.hex("f56565")
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
        }

        Row {
            width: parent.width
            spacing: 10
            FilledButton {
                objectName: "cancelButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: 20
                color: Qt.rgba(1, 1, 1, 0.06)
                Text {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                onClicked: root.cancel()
                text: "Cancel"
            }
            FilledButton {
                objectName: "confirmButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: 20
                color: root.confirmFill
                opacity: root.confirmEnabled ? 1 : 0.25
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Spinner {
                        visible: root.busy
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.confirmText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.confirmTitle
                        color: root.confirmText
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.bold: true
                    }
                }
                onClicked: root.confirm()
                enabled: root.confirmEnabled
                text: root.confirmTitle
            }
        }
    }
}
