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
    radius: Theme.radiusChip
    color: blocked ? Theme.glassFillRaised : Theme.alpha(Theme.ink, 0.5)
    border.width: 1
    border.color: Theme.alpha(Theme.textOnSky, blocked ? 0.3 : 0.06)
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
            KitText {
                weight: Font.Normal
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
                color: Theme.glassFillRaised
                KitText {
                    weight: Font.Normal
                    id: badgeText
                    anchors.centerIn: parent
                    text: "WEB APP"
                    size: Theme.fontBadge
                    font.letterSpacing: 1
                    color: Theme.textMuted
                }
            }
        }
        KitText {
            width: parent.width
            text: root.app.id || ""
            size: Theme.fontMicro
            weight: Font.Medium
            color: Theme.textMuted
            elide: Text.ElideMiddle
        }
    }
    CheckMark {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        size: 16
        checked: root.blocked
        locked: root.locked
        fillColor: Theme.textOnSky
        tickColor: Theme.ink
        ringColor: Theme.textMuted
        ringWidth: 1.6
    }
}
