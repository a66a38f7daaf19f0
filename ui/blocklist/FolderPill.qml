import QtQuick
import Quorvanel.Style

// A folder of the pill row: a click chooses it, the pencil edits it.
FilledButton {
    id: root
    property var folder: ({})
    readonly property bool active: folder.active === true
    signal select()
    signal edit()
    implicitWidth: content.implicitWidth + 12 + 6
    implicitHeight: content.implicitHeight + 10
    radius: height / 2
    color: active ? Theme.textOnSky : Theme.glassFill
    border.width: 1
    border.color: Theme.alpha(Theme.textOnSky, 0.15)
    clip: true
    text: root.folder.name || ""
    checkable: false
    checked: active
    accessibleCheckable: true
    onClicked: root.select()
    Row {
        id: content
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        LineGlyph {
            anchors.verticalCenter: parent.verticalCenter
            kind: "folder"
            size: 11
            color: root.active ? Theme.ink : Theme.textPrimary
        }
        KitText {
            weight: Font.Normal
            anchors.verticalCenter: parent.verticalCenter
            text: root.folder.name || ""
            size: Theme.fontFootnote
            color: root.active ? Theme.ink : Theme.textPrimary
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: countText.implicitWidth + 10
            height: countText.implicitHeight + 2
            radius: height / 2
            color: root.active ? Theme.alpha(Theme.ink, 0.1) : Theme.glassFillRaised
            KitText {
                id: countText
                anchors.centerIn: parent
                text: String(root.folder.count || 0)
                size: Theme.fontMicro
                weight: Font.Medium
                color: root.active ? Theme.scrim : Theme.textMuted
            }
        }
        KitButton {
            objectName: "editFolder_" + (root.folder.name || "")
            anchors.verticalCenter: parent.verticalCenter
            width: 17
            height: 17
            LineGlyph {
                anchors.centerIn: parent
                kind: "pencil"
                size: 9
                color: root.active ? Theme.alpha(Theme.ink, 0.6) : Theme.textMuted
            }
            onClicked: root.edit()
            text: "Edit " + (root.folder.name || "")
        }
    }
}
