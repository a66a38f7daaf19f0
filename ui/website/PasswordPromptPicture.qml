import QtQuick
import Quorvanel.Style

// A drawing of this desktop's approval step: the administrator password
// prompt that installs the website filter, and the filter's row with its
// switch on. A picture, not a control; read out as one label.
Rectangle {
    id: root
    // Leaves out the prompt's buttons, for a sheet with little height.
    property bool compact: false
    width: parent ? parent.width : 480
    height: column.implicitHeight + 28
    radius: 16
    color: Qt.rgba(0, 0, 0, 0.28)
    border.width: 1
    border.color: Theme.alpha("white", 0.08)
    Accessible.role: Accessible.Graphic
    Accessible.name: "Administrator password prompt. Quorvanel, Website filter, switch on."

    Column {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 12

        // Where the user is: the prompt on the way to the filter.
        Row {
            id: crumbs
            objectName: "breadcrumb"
            width: parent.width
            spacing: 6
            readonly property var parts: ["Allow website blocking", "Administrator password", "Website filter"]
            Repeater {
                model: crumbs.parts
                Row {
                    required property int index
                    required property string modelData
                    spacing: 6
                    WebText {
                        visible: index > 0
                        text: "\u203A"
                        size: 11
                        weight: Font.Bold
                        opacityOfWhite: 0.45
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    WebText {
                        text: modelData
                        size: 11
                        weight: Font.Medium
                        wrapMode: Text.NoWrap
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        opacityOfWhite: index === crumbs.parts.length - 1 ? 1 : 0.45
                    }
                }
            }
        }

        // The prompt as the desktop's authentication agent shows it.
        Rectangle {
            objectName: "passwordPrompt"
            width: parent.width
            height: prompt.implicitHeight + 24
            radius: 12
            color: Theme.alpha("white", 0.05)
            border.width: 1
            border.color: Theme.alpha("white", 0.1)
            Column {
                id: prompt
                x: 12; y: 12
                width: parent.width - 24
                spacing: 8
                Row {
                    spacing: 10
                    Rectangle {
                        width: 30; height: 30; radius: 15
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
                        WebText { text: "Authentication Required"; size: 13; weight: Font.DemiBold; wrapMode: Text.NoWrap }
                        WebText {
                            text: "Quorvanel wants to install and start its website filter."
                            size: 11
                            opacityOfWhite: 0.55
                            wrapMode: Text.NoWrap
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 30
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.25)
                    border.width: 1
                    border.color: Theme.alpha(Theme.accent, 0.6)
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        spacing: 5
                        Repeater {
                            model: 8
                            Rectangle { width: 6; height: 6; radius: 3; color: Theme.alpha("white", 0.8) }
                        }
                        Rectangle { width: 1.5; height: 14; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                    WebText {
                        anchors.right: parent.right; anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Password"
                        size: 11
                        opacityOfWhite: 0.35
                        wrapMode: Text.NoWrap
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
                            width: cancelText.implicitWidth + 24; height: 26; radius: 7
                            color: Theme.alpha("white", 0.06)
                            WebText { id: cancelText; anchors.centerIn: parent; text: "Cancel"; size: 11; weight: Font.Medium; opacityOfWhite: 0.7; wrapMode: Text.NoWrap }
                        }
                        Rectangle {
                            width: authText.implicitWidth + 24; height: 26; radius: 7
                            color: Theme.accent
                            WebText { id: authText; anchors.centerIn: parent; text: "Authenticate"; size: 11; weight: Font.DemiBold; color: Theme.ink; wrapMode: Text.NoWrap }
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
            radius: 12
            color: Theme.alpha("white", 0.06)
            border.width: 1.5
            border.color: Theme.alpha(Theme.accent, 0.85)
            Rectangle {
                id: icon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 36; height: 36; radius: 8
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
                WebText { text: "Quorvanel"; size: 15; weight: Font.DemiBold; wrapMode: Text.NoWrap }
                WebText { text: "Website filter"; size: 12; opacityOfWhite: 0.5; wrapMode: Text.NoWrap }
            }
            SettingsSwitch {
                on: true
                anchors.right: parent.right; anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }

        WebText {
            text: "Enter your password to turn this on."
            size: 13
            weight: Font.DemiBold
            color: Theme.accent
        }
    }
}
