import QtQuick
import Quorvanel.Style

// The home screen's large button: peach with a glossy sheen, navy text, a
// soft peach shadow; it sinks a little while held.
KitButton {
    id: root
    property var icons: []
    property bool showShield: false
    property bool blocking: false

    implicitHeight: 18 + 18 + 24
    focusRadius: Theme.radiusSheet

    Item {
        id: face
        anchors.fill: parent
        scale: root.pressed ? 0.985 : 1
        Behavior on scale { enabled: !Theme.reduceMotion; NumberAnimation { duration: 120 } }

        Rectangle {
            // The shadow: a blurred-looking peach layer below the button.
            anchors.fill: parent
            anchors.topMargin: root.pressed ? 2 : 8
            anchors.bottomMargin: root.pressed ? -2 : -8
            radius: Theme.radiusSheet
            color: Theme.alpha(Theme.peach, root.pressed ? 0.12 : 0.34)
            opacity: 0.35
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSheet
            color: Theme.peach
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.mix(Theme.peach, "white", 0.5) }
                GradientStop { position: 0.35; color: Theme.mix(Theme.peach, "white", 0.06) }
                GradientStop { position: 0.7; color: Theme.peach }
                GradientStop { position: 1.0; color: Theme.mix(Theme.peach, Theme.copper, 0.55) }
            }
            border.width: 1
            border.color: Theme.alpha(Theme.textOnSky, 0.5)
        }
        // The winter crest lies on the button, under its label.
        HolidaySnowCrest {
            x: -30; y: -34
            width: root.width + 60
            height: root.height + 132
            trigger: root.blocking
            Accessible.ignored: true
        }
        Row {
            id: content
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 36)
            spacing: 8
            Repeater {
                model: root.blocking ? root.icons : []
                Image {
                    objectName: "blockedIcon"
                    width: 22; height: 22
                    anchors.verticalCenter: parent.verticalCenter
                    source: modelData.source
                    sourceSize: Qt.size(44, 44)
                    Accessible.ignored: true
                }
            }
            Image {
                objectName: "shieldPicture"
                visible: root.blocking && root.showShield
                width: 20; height: 20
                anchors.verticalCenter: parent.verticalCenter
                source: Theme.image("PlanShield3D")
                sourceSize: Qt.size(40, 40)
                Accessible.ignored: true
            }
            KitText {
                id: label
                objectName: "buttonLabel"
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 36 - (content.children.length > 2 ? (root.icons.length * 30 + (root.showShield ? 28 : 0)) : 0))
                text: root.text
                size: Theme.fontTitle3
                weight: Font.DemiBold
                color: Theme.navy
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 18 * 0.7
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
    }
}
