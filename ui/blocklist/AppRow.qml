import QtQuick
import Quorvanel.Style

// One app of the Apps tab: icon, name (with the web-app badge), id, and its
// block mark; the whole cell takes the click.
FilledButton {
    id: root
    text: root.app.name || ""
    checkable: false
    checked: blocked
    accessibleRole: Accessible.CheckBox
    accessibleCheckable: true
    property var app: ({})
    readonly property bool blocked: app.blocked === true
    readonly property bool locked: app.locked === true

    implicitHeight: 56
    radius: 10
    color: blocked ? Theme.alpha("white", 0.08) : Qt.rgba(0, 0, 0, 0.5)
    border.width: 1
    border.color: Theme.alpha("white", blocked ? 0.3 : 0.06)
    clip: true

    Image {
        id: icon
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        source: root.app.icon || ""
        sourceSize: Qt.size(56, 56)
        asynchronous: true
        smooth: true
    }
    Column {
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: mark.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            BlocklistText {
                id: nameText
                text: root.app.name || ""
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
            }
            Rectangle {
                id: badge
                objectName: "webAppBadge"
                visible: root.app.webApp === true
                anchors.verticalCenter: nameText.verticalCenter
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                radius: height / 2
                color: Theme.alpha("white", 0.08)
                BlocklistText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "WEB APP"
                    size: 8
                    font.letterSpacing: 1
                    color: Theme.textMuted
                }
            }
        }
        BlocklistText {
            width: parent.width
            text: root.app.id || ""
            size: 10
            weight: Font.Medium
            color: Theme.textMuted
            elide: Text.ElideMiddle
        }
    }
    ChoiceMark {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        chosen: root.blocked
        locked: root.locked
    }
}
