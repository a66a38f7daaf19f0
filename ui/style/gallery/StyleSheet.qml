import QtQuick
import Quorvanel.Style

// The style kit on one sheet: colours and type, glass card, the press style
// at rest, hovered and pressed, the hover lift, the shimmer border, the
// aurora, the icon stack, the symbols and the illustrations.
Item {
    id: sheet
    property real shimmerAngle: 0
    property bool shimmerAnimated: false

    SkyBackground { anchors.fill: parent }

    Column {
        x: 40; y: 32
        width: sheet.width - 80
        spacing: 18

        Row {
            spacing: 18
            Image {
                source: Theme.image("SidebarHouse3D")
                width: 44; height: 44
                sourceSize: Qt.size(88, 88)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: "Quorvanel style kit"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.Black
                }
                Text {
                    text: "Colours, glass, motion and art every screen shares"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }

        Row {
            spacing: 24
            // Colours
            GlassCard {
                width: 500
                Column {
                    spacing: 12
                    SheetLabel { text: "COLOURS" }
                    Row {
                        spacing: 10
                        Repeater {
                            model: [
                                { name: "navy", color: Theme.navy }, { name: "peach", color: Theme.peach },
                                { name: "copper", color: Theme.copper }, { name: "ink", color: Theme.ink },
                                { name: "accent", color: Theme.accent }, { name: "success", color: Theme.success },
                                { name: "warning", color: Theme.warning }, { name: "danger", color: Theme.danger }
                            ]
                            Column {
                                spacing: 4
                                Rectangle {
                                    width: 44; height: 44; radius: Theme.radiusChip
                                    color: modelData.color
                                    border.color: Qt.rgba(1, 1, 1, 0.16)
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.name
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 9
                                }
                            }
                        }
                    }
                    Row {
                        spacing: 16
                        Text { text: "Heavy 22"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 22; font.weight: Font.Black }
                        Text { text: "Semibold 15"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold; anchors.baseline: parent.children[0].baseline }
                        Text { text: "Regular 12"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 12; anchors.baseline: parent.children[0].baseline }
                    }
                }
            }
            // Press style
            GlassCard {
                width: sheet.width - 80 - 500 - 24
                Column {
                    spacing: 12
                    SheetLabel { text: "PRESS STYLE · REST · HOVER · PRESSED" }
                    Row {
                        spacing: 14
                        SampleButton { objectName: "restButton"; label: "Rest" ; width: 120 }
                        SampleButton { objectName: "hoveredButton"; label: "Hover"; width: 120; forceHovered: true }
                        SampleButton { objectName: "pressedButton"; label: "Pressed"; width: 120; forcePressed: true }
                    }
                    SheetLabel { text: "APP ICON STACK" }
                    Row {
                        spacing: 28
                        AppIconStack {
                            objectName: "iconStackOverflow"
                            apps: ["org.quorvanel.sample.Chat", "org.quorvanel.sample.Video", "org.quorvanel.sample.Games",
                                   "org.quorvanel.sample.News", "org.quorvanel.sample.Shop", "org.quorvanel.sample.Music"]
                            maxShown: 4
                            iconSize: 34
                        }
                        AppIconStack {
                            objectName: "iconStackSmall"
                            apps: ["org.quorvanel.sample.Video", "org.quorvanel.sample.Missing"]
                            maxShown: 4
                            iconSize: 34
                        }
                        AppIconStack {
                            apps: ["org.quorvanel.sample.Chat", "org.quorvanel.sample.Games", "org.quorvanel.sample.Shop"]
                            maxShown: 4
                            iconSize: 20
                        }
                    }
                }
            }
        }

        Row {
            spacing: 24
            // Hover lift
            Column {
                spacing: 8
                SheetLabel { text: "HOVER LIFT" }
                Row {
                    spacing: 14
                    Repeater {
                        model: [false, true]
                        HoverLift {
                            width: 150; height: 96
                            forceHovered: modelData
                            cornerRadius: 18
                            GlassSurface {
                                anchors.fill: parent
                                radius: 18
                                tint: Theme.alpha(Theme.hex("14193A"), 0.2)
                                borderOpacity: 0.14
                                Text {
                                    anchors.centerIn: parent
                                    text: modelData ? "Hovered" : "Rest"
                                    color: Theme.textSecondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }
                        }
                    }
                }
            }
            // Shimmer border
            Column {
                spacing: 8
                SheetLabel { text: "SHIMMER BORDER" }
                Item {
                    objectName: "shimmerCard"
                    width: 220; height: 96
                    GlassSurface {
                        anchors.fill: parent
                        radius: 20
                        tint: Theme.alpha(Theme.accent, 0.06)
                        borderOpacity: 0
                    }
                    ShimmerBorder {
                        objectName: "shimmer"
                        anchors.fill: parent
                        cornerRadius: 20
                        animated: sheet.shimmerAnimated
                        angle: sheet.shimmerAngle
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: Theme.image("ScreenLock3D")
                            width: 34; height: 34
                            sourceSize: Qt.size(68, 68)
                        }
                        Text {
                            text: "Blocking · 24:59"
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.bold: true
                        }
                    }
                }
            }
            // Aurora
            Column {
                spacing: 8
                SheetLabel { text: "AURORA · ACTIVE · RESTING" }
                Row {
                    spacing: 14
                    Repeater {
                        model: [true, false]
                        Rectangle {
                            id: tile
                            width: 150; height: 96; radius: 18
                            color: Theme.ink
                            AmbientAurora {
                                anchors.fill: parent
                                radius: tile.radius
                                isActive: modelData
                                breath: 1
                            }
                            // The outline over the glow.
                            Rectangle {
                                anchors.fill: parent
                                radius: tile.radius
                                color: "transparent"
                                border.color: Qt.rgba(1, 1, 1, 0.08)
                            }
                        }
                    }
                }
            }
        }

        GlassCard {
            width: parent.width
            Column {
                spacing: 12
                SheetLabel { text: "ILLUSTRATIONS AND SYMBOLS" }
                Row {
                    spacing: 14
                    Repeater {
                        model: ["ScreenLock3D", "ScreenApps3D", "ScreenHourglass3D", "CommitmentPaper3D", "Pencil3D",
                                "SidebarHouse3D", "SidebarProgress3D", "SidebarSettings3D", "Account3D", "PlanClock3D",
                                "PlanShield3D", "AppPlaceholder"]
                        Image {
                            source: Theme.image(modelData)
                            width: 62; height: 62
                            sourceSize: Qt.size(124, 124)
                        }
                    }
                }
                Row {
                    spacing: 18
                    Repeater {
                        model: ["chevron-left", "chevron-right", "chevron-up", "chevron-down", "plus", "check-circle",
                                "circle", "lock", "magnifying-glass", "pencil", "folder", "eye", "eye-slash", "camera",
                                "arrow-left", "arrow-right", "arrow-up-right", "chevron-up-down", "lock-fill",
                                "person-circle", "sparkles", "question-mark", "house", "xmark"]
                        Image {
                            source: Theme.image("symbol-" + modelData)
                            width: 22; height: 22
                            sourceSize: Qt.size(44, 44)
                            opacity: 0.85
                        }
                    }
                }
            }
        }
    }
}
