import QtQuick
import Quorvanel.Style

// One label and value line of a card, on a shared baseline. The value can be
// selected and copied; a long value takes the room up to the label and wraps.
Item {
    id: root
    property string label
    property string value

    width: parent ? parent.width : 300
    implicitHeight: Math.max(labelText.y + labelText.height, valueText.y + valueText.height)

    KitText {
        id: labelText
        y: Math.max(0, valueText.baselineOffset - baselineOffset)
        text: root.label
        color: Theme.textMuted
        size: Theme.fontFootnote
        weight: Font.Medium
    }
    TextEdit {
        id: valueText
        objectName: "kvValue"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.right: parent.right
        y: Math.max(0, labelText.baselineOffset - baselineOffset)
        width: Math.min(implicitWidth, root.width - labelText.width - 8)
        horizontalAlignment: TextEdit.AlignRight
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        text: root.value
        color: Theme.textPrimary
        selectionColor: Theme.alpha(Theme.peach, 0.45)
        selectedTextColor: Theme.textOnSky
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontBody
    }
}
