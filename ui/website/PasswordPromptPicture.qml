import QtQuick
import Quorvanel.Style

// A drawing of this desktop's approval step: the administrator password
// prompt that installs the website filter, and the filter's row with its
// switch on. A picture, not a control; read out as one label.
Rectangle {
    id: root
    // Leaves out the prompt's buttons, for a sheet with little height.
    property bool compact: false
    // What the prompt says the password is for.
    property string purpose: "Quorvanel wants to install and start its website filter."
    width: parent ? parent.width : 480
    height: column.implicitHeight + 28
    radius: Theme.radiusPanel
    color: Theme.alpha(Theme.ink, 0.28)
    border.width: 1
    border.color: Theme.glassFillRaised
    Accessible.role: Accessible.Graphic
    Accessible.name: "Administrator password prompt. Quorvanel, Website filter, switch on."

    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 12

        // Where the user is: the prompt on the way to the filter. One line:
        // in a narrow place the words shrink down to 70 % of their size, and
        // only then does the last one end in an ellipsis.
        Row {
            id: crumbs
            objectName: "breadcrumb"
            width: parent.width
            spacing: 6
            readonly property var parts: ["Allow website blocking", "Administrator password", "Website filter"]
            readonly property real chevronSize: 8
            readonly property real naturalWidth: {
                let sum = 0
                for (const part of parts)
                    sum += crumbMetrics.advanceWidth(part)
                return sum + (parts.length - 1) * (chevronSize + 2 * spacing)
            }
            readonly property real fit: naturalWidth > 0 ? Math.max(0.7, Math.min(1, width / naturalWidth)) : 1
            // Type comes in whole pixels: rounding down keeps a line that
            // is a little too long from growing back to full size, and
            // rounding the floor up keeps it at 70 % or more.
            readonly property int textSize: Math.max(Math.ceil(Theme.fontCaption * 0.7), Math.floor(Theme.fontCaption * fit))
            FontMetrics {
                id: crumbMetrics
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontCaption
                font.weight: Font.Medium
            }
            Repeater {
                model: crumbs.parts
                Row {
                    id: crumb
                    required property int index
                    required property string modelData
                    spacing: 6
                    Symbol {
                        visible: crumb.index > 0
                        name: "chevron-right"
                        size: crumbs.chevronSize
                        opacity: 0.45
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    KitText {
                        text: crumb.modelData
                        size: crumbs.textSize
                        weight: Font.Medium
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        // The last words give way at the end of the line.
                        width: crumb.index === crumbs.parts.length - 1
                            ? Math.max(0, Math.min(implicitWidth, crumbs.width - crumb.x - (crumb.index > 0 ? crumbs.chevronSize + crumb.spacing : 0)))
                            : implicitWidth
                        color: crumb.index === crumbs.parts.length - 1 ? Theme.textOnSky : Theme.textOnSkyMuted
                        Accessible.ignored: true
                    }
                }
            }
        }

        // The prompt as the desktop's authentication agent shows it.
        Rectangle {
            objectName: "passwordPrompt"
            width: parent.width
            height: prompt.implicitHeight + 24
            radius: Theme.radiusRow
            color: Theme.alpha(Theme.textOnSky, 0.05)
            border.width: 1
            border.color: Theme.alpha(Theme.textOnSky, 0.1)
            Column {
                id: prompt
                x: 12; y: 12
                width: parent.width - 24
                spacing: 8
                Row {
                    spacing: 10
                    Rectangle {
                        width: 30; height: 30; radius: width / 2
                        color: Theme.alpha(Theme.accent, 0.18)
                        Image {
                            anchors.centerIn: parent
                            source: Theme.image("symbol-lock")
                            sourceSize: Qt.size(16, 16)
                        }
                    }
                    Column {
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        KitText { text: "Authentication Required"; size: Theme.fontBody; weight: Font.DemiBold; wrapMode: Text.NoWrap; Accessible.ignored: true }
                        KitText {
                            weight: Font.Normal
                            text: root.purpose
                            size: Theme.fontCaption
                            color: Theme.textOnSkyMuted
                            wrapMode: Text.NoWrap
                            Accessible.ignored: true
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 30
                    radius: Theme.radiusSmall
                    color: Theme.alpha(Theme.ink, 0.25)
                    border.width: 1
                    border.color: Theme.alpha(Theme.accent, 0.6)
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        spacing: 5
                        Repeater {
                            model: 8
                            Rectangle { width: 6; height: 6; radius: width / 2; color: Theme.alpha(Theme.textOnSky, 0.8) }
                        }
                        Rectangle { width: 1.5; height: 14; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                    KitText {
                        weight: Font.Normal
                        anchors.right: parent.right; anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Password"
                        size: Theme.fontCaption
                        color: Theme.textOnSkyMuted
                        wrapMode: Text.NoWrap
                        Accessible.ignored: true
                    }
                }
                Item {
                    visible: !root.compact
                    width: parent.width
                    height: 26
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        Rectangle {
                            width: cancelText.implicitWidth + 24; height: 26; radius: Theme.radiusSmall
                            color: Theme.glassFill
                            KitText { id: cancelText; anchors.centerIn: parent; text: "Cancel"; size: Theme.fontCaption; weight: Font.Medium; color: Theme.textOnSkySecondary; wrapMode: Text.NoWrap; Accessible.ignored: true }
                        }
                        Rectangle {
                            width: authText.implicitWidth + 24; height: 26; radius: Theme.radiusSmall
                            color: Theme.accent
                            KitText { id: authText; anchors.centerIn: parent; text: "Authenticate"; size: Theme.fontCaption; weight: Font.DemiBold; color: Theme.ink; wrapMode: Text.NoWrap; Accessible.ignored: true }
                        }
                    }
                }
            }
        }

        // The filter's row, switched on once the password is in.
        Rectangle {
            objectName: "applicationRow"
            width: parent.width
            height: 60
            radius: Theme.radiusRow
            color: Theme.glassFill
            border.width: 1.5
            border.color: Theme.alpha(Theme.accent, 0.85)
            Rectangle {
                id: icon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 36; height: 36; radius: Theme.radiusSmall
                color: Theme.alpha(Theme.accent, 0.2)
                clip: true
                Image {
                    id: programIcon
                    anchors.fill: parent
                    source: "image://programicon/filter"
                    sourceSize: Qt.size(72, 72)
                    smooth: true
                }
                Image {
                    visible: programIcon.status !== Image.Ready
                    anchors.centerIn: parent
                    source: Theme.image("symbol-house")
                    sourceSize: Qt.size(20, 20)
                }
            }
            Column {
                anchors.left: icon.right; anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                KitText { text: "Quorvanel"; size: Theme.fontSubhead; weight: Font.DemiBold; wrapMode: Text.NoWrap; Accessible.ignored: true }
                KitText { weight: Font.Normal; text: "Website filter"; size: Theme.fontFootnote; color: Theme.textOnSkyMuted; wrapMode: Text.NoWrap; Accessible.ignored: true }
            }
            SettingsSwitch {
                on: true
                anchors.right: parent.right; anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }

        KitText {
            wrapMode: Text.Wrap
            text: "Enter your password to turn this on."
            size: Theme.fontBody
            weight: Font.DemiBold
            color: Theme.accent
            Accessible.ignored: true
        }
    }
}
