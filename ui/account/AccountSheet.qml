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
    property color confirmText: Theme.black
    property bool confirmEnabled: true
    property bool busy: false
    signal cancel()
    signal confirm()

    width: 420
    implicitHeight: content.implicitHeight + 44
    radius: Theme.radiusDialog
    color: Theme.navy
    border.color: Theme.alpha(Theme.textOnSky, 0.10)
    MouseArea { anchors.fill: parent } // clicks on the sheet stay on it

    Column {
        id: content
        x: 22; y: 22
        width: parent.width - 44
        spacing: 16

        Column {
            width: parent.width
            spacing: 4
            KitText {
                text: root.eyebrow
                color: root.eyebrowColor
                size: Theme.fontCaption
                weight: Font.Medium
                font.letterSpacing: 2
            }
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.title
                color: Theme.textPrimary
                size: Theme.fontTitle2
                weight: Font.Black
            }
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.description
                color: Theme.textSecondary
                size: Theme.fontFootnote
                weight: Font.Medium
            }
        }

        Column {
            id: fieldColumn
            width: parent.width
            spacing: 16
        }

        KitText {
            objectName: "errorLine"
            visible: root.error !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.error
            color: Theme.alert
            size: Theme.fontCaption
            weight: Font.Medium
        }

        Row {
            width: parent.width
            spacing: 10
            FilledButton {
                objectName: "cancelButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: Theme.radiusLarge
                color: Theme.glassFill
                KitText {
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.textSecondary
                    size: Theme.fontBody
                    weight: Font.Bold
                    Accessible.ignored: true
                }
                onClicked: root.cancel()
                text: "Cancel"
            }
            FilledButton {
                objectName: "confirmButton"
                width: (parent.width - 10) / 2
                height: 40
                radius: Theme.radiusLarge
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
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.confirmTitle
                        color: root.confirmText
                        size: Theme.fontBody
                        weight: Font.Bold
                        Accessible.ignored: true
                    }
                }
                onClicked: root.confirm()
                enabled: root.confirmEnabled
                text: root.confirmTitle
            }
        }
    }
}
