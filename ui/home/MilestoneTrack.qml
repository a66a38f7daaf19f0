import QtQuick
import QtQuick.Controls
import Quorvanel.Style
import Quorvanel.Home

// The five house phases on a line filled up to the streak. Locked phases are
// blurred and dimmed; clicking one previews its house.
Item {
    id: root
    property int streakDays: 0
    property bool detailed: false
    readonly property alias model: track

    MilestoneTrackModel {
        id: track
        streakDays: root.streakDays
        detailed: root.detailed
    }

    readonly property real nodeWidth: detailed ? 88 : 48
    readonly property real lineTop: detailed ? 32 : 16
    readonly property real thickness: detailed ? 2.5 : 2
    readonly property size pictureSize: detailed ? Qt.size(68, 58) : Qt.size(36, 30)
    readonly property real lineLength: track.lineWidth(width, nodeWidth)

    implicitHeight: detailed ? 96 : 54

    Rectangle {
        objectName: "trackLine"
        x: root.nodeWidth / 2
        y: root.lineTop
        width: root.lineLength
        height: root.thickness
        radius: height / 2
        color: Theme.glassStroke
    }
    Rectangle {
        objectName: "trackFill"
        x: root.nodeWidth / 2
        y: root.lineTop
        width: track.progress * root.lineLength
        height: root.thickness
        radius: height / 2
        color: Theme.accent
    }

    Repeater {
        model: track.phases
        Item {
            id: node
            objectName: "node" + modelData.days
            readonly property bool reached: modelData.reached
            readonly property bool hovered: track.hoveredDays === modelData.days
            x: track.nodeLeft(index, root.width, root.nodeWidth)
            y: (!reached && hovered && root.detailed && !Theme.reduceMotion) ? -2 : 0
            Behavior on y { enabled: !Theme.reduceMotion; SpringAnimation { spring: 6; damping: 0.5 } }
            width: root.nodeWidth
            height: column.implicitHeight

            Column {
                id: column
                width: parent.width
                spacing: root.detailed ? 7 : 4
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.pictureSize.width
                    height: root.pictureSize.height
                    Rectangle {
                        // The accent glow of a reached house on the detailed track.
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: -2
                        radius: root.detailed ? 14 : 8
                        color: Theme.alpha(Theme.accent, node.reached && root.detailed ? 0.22 : 0)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: root.detailed ? 14 : 8
                        color: Theme.hex("11152E")
                        clip: true
                        LockedHouse {
                            anchors.fill: parent
                            source: modelData.image
                            locked: !node.reached
                            blur: root.detailed ? 2.8 : 1.2
                            grey: root.detailed ? 0 : 0.7
                            dim: root.detailed ? 0.72 : 0.45
                        }
                    }
                    Rectangle {
                        objectName: "lockBadge"
                        visible: root.detailed && !node.reached
                        width: 20; height: 20; radius: width / 2
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.rightMargin: -2 + 2
                        anchors.bottomMargin: 2
                        color: Theme.alpha(Theme.hex("11152E"), 0.88)
                        border.width: 1
                        border.color: Theme.alpha(Theme.accent, 0.4)
                        Symbol {
                            anchors.centerIn: parent
                            name: "lock-fill"
                            size: 10
                            color: Theme.accent
                        }
                    }
                }
                KitText {
                    horizontalAlignment: Text.AlignHCenter
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.title
                    // Read as the button's name where the stage opens a preview.
                    Accessible.ignored: !node.reached
                    size: root.detailed ? Theme.fontFootnote : Theme.fontMicro
                    weight: node.reached ? Font.DemiBold : Font.Medium
                    font.letterSpacing: root.detailed ? 0.2 : 0.6
                    color: node.reached ? Theme.alpha(Theme.textOnSky, 0.9) : root.detailed ? Theme.alpha(Theme.textOnSky, 0.65) : Theme.textOnSkyMuted
                }
            }
            // A stage not reached yet opens its preview.
            KitButton {
                anchors.fill: parent
                visible: !node.reached
                text: modelData.title
                // "7" alone says nothing: what it is, and what pressing shows.
                accessibleName: "Preview the day " + modelData.days + " house"
                onHoveredChanged: {
                    if (hovered)
                        track.hoveredDays = modelData.days
                    else if (track.hoveredDays === modelData.days)
                        track.hoveredDays = -1
                }
                onClicked: track.openPreview(modelData.days)
            }
            HoverHandler { id: hover }
            ToolTip.visible: hover.hovered
            ToolTip.delay: 600
            ToolTip.text: modelData.tooltip
        }
    }

    LockedPhasePreviewSheet {
        id: preview
        model: track
    }
}
