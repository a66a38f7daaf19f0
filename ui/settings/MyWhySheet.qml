import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The sheet where the user writes the personal note. `closed` asks the owner
// to take it away: after Cancel, or once a save has ended.
Rectangle {
    id: root
    objectName: "myWhySheet"
    property MyWhySheetModel model: MyWhySheetModel { }
    signal closed()

    width: 440
    implicitHeight: content.implicitHeight + 44
    height: implicitHeight
    color: Theme.navy

    Component.onCompleted: {
        root.model.load()
        // After the overlay has taken focus for its Escape key.
        Qt.callLater(() => {
            editor.forceActiveFocus()
            editor.cursorPosition = editor.length
        })
    }
    Connections {
        target: root.model
        function onClosed() { root.closed() }
    }

    Column {
        id: content
        x: 22
        y: 22
        width: parent.width - 44
        spacing: 16

        Column {
            width: parent.width
            spacing: 4
            KitText {
                text: root.model.caption
                color: Theme.textMuted
                size: Theme.fontCaption
                weight: Font.Medium
                font.letterSpacing: 2
            }
            KitText {
                text: root.model.title
                color: Theme.textPrimary
                size: Theme.fontTitle2
                weight: Font.Black
            }
            KitText {
                width: parent.width
                wrapMode: Text.WordWrap
                text: root.model.description
                color: Theme.textSecondary
                size: Theme.fontFootnote
                weight: Font.Medium
            }
        }

        Rectangle {
            id: whyFrame
            width: parent.width
            height: Math.max(180, Math.min(320, editor.contentHeight + 20))
            radius: Theme.radiusChip
            color: Theme.alpha(Theme.textOnSky, 0.04)
            border.width: 1
            border.color: Theme.glassFillRaised
            clip: true
            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.margins: 10
                contentWidth: width
                contentHeight: editor.contentHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                function ensureVisible(r) {
                    if (contentY >= r.y)
                        contentY = r.y
                    else if (contentY + height <= r.y + r.height)
                        contentY = r.y + r.height - height
                }
                KitTextArea {
                    id: editor
                    frame: whyFrame
                    objectName: "whyEditor"
                    placeholderText: "My why"
                    width: scroller.width
                    height: Math.max(scroller.height, contentHeight)
                    wrapMode: TextEdit.Wrap
                    text: root.model.text
                    onTextChanged: if (root.model.text !== text) root.model.text = text
                    onCursorRectangleChanged: scroller.ensureVisible(cursorRectangle)
                    color: Theme.textPrimary
                    selectionColor: Theme.alpha(Theme.peach, 0.45)
                    selectedTextColor: Theme.textOnSky
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                }
            }
        }

        Row {
            width: parent.width
            spacing: 10
            FilledButton {
                objectName: "cancelButton"
                width: (parent.width - 10) / 2
                height: cancelText.implicitHeight + 24
                radius: height / 2
                color: Theme.alpha(Theme.textOnSky, pressed ? 0.1 : 0.06)
                KitText {
                    id: cancelText
                    anchors.centerIn: parent
                    text: "Cancel"
                    color: Theme.textSecondary
                    size: Theme.fontBody
                    weight: Font.Normal
                    Accessible.ignored: true
                }
                onClicked: root.closed()
                text: "Cancel"
            }
            FilledButton {
                objectName: "saveButton"
                width: (parent.width - 10) / 2
                height: saveText.implicitHeight + 24
                radius: height / 2
                color: Theme.paletteAccent
                opacity: root.model.saving ? 0.7 : (pressed ? 0.85 : 1)
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Item {
                        objectName: "saveProgress"
                        visible: root.model.saving
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 2
                            border.color: Theme.alpha(Theme.black, 0.2)
                        }
                        Rectangle {
                            width: 4
                            height: 4
                            radius: width / 2
                            x: 4
                            color: Theme.black
                        }
                        RotationAnimator on rotation {
                            running: root.model.saving && DrawingGate.allowed
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                        }
                    }
                    KitText {
                        id: saveText
                        text: "Save"
                        color: Theme.black
                        size: Theme.fontBody
                        weight: Font.Normal
                        Accessible.ignored: true
                    }
                }
                onClicked: root.model.save()
                enabled: !root.model.saving
                text: "Save"
            }
        }
    }
}
