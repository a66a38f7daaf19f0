import QtQuick
import Quorvanel.Style

// A captioned text field whose hidden text can be shown. `edited` hands the
// typed text to the owner, whose `text` is what the field then shows. The
// sheets of the passcode and the account reuse it.
Column {
    id: root

    property string title
    property string text
    property bool isSecure: true
    property bool isRevealed: false
    signal edited(string text)
    signal submitted()

    spacing: 6
    width: parent ? parent.width : 336

    KitText {
        text: root.title.toUpperCase()
        color: Theme.textMuted
        size: Theme.fontMicro
        weight: Font.Medium
        font.letterSpacing: 1.5
    }
    Rectangle {
        width: parent.width
        height: 38
        radius: Theme.radiusChip
        color: Theme.alpha(Theme.textOnSky, 0.05)
        border.color: Theme.glassFillRaised
        border.width: 1
        clip: true

        KitTextField {
            id: input

            frame: parent
            objectName: "input"
            placeholderText: root.title
            x: 12
            width: parent.width - 24 - (root.isSecure ? 32 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            echoMode: root.isSecure && !root.isRevealed ? TextInput.Password : TextInput.Normal
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontCallout
            font.weight: Font.Medium
            // The owner keeps what it accepts (a PIN field only numbers);
            // the field then shows that, not what was refused.
            onTextEdited: {
                root.edited(text)
                if (text !== root.text)
                    text = Qt.binding(() => root.text)
            }
            onAccepted: root.submitted()
        }
        KitButton {
            visible: root.isSecure
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 26; height: 26
            focusRadius: width / 2
            text: root.isRevealed ? "Hide " + root.title : "Show " + root.title
            toolTip: root.isRevealed ? "Hide" : "Show"
            onClicked: root.isRevealed = !root.isRevealed
            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                source: Theme.image(root.isRevealed ? "symbol-eye-slash" : "symbol-eye")
                sourceSize: Qt.size(32, 32)
                opacity: root.isRevealed ? 0.85 : 0.6
                smooth: true
                Accessible.ignored: true
            }
        }
    }
}
