import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 3: why the blocks hold, with a preview of a blocked app.
Column {
    id: root
    property IntroOnboardingViewModel flow
    spacing: 22

    StepHeader {
        spacing: 8
        eyebrow: "LOCKS THAT ACTUALLY HOLD"
        title: "When temptation hits, Quorvanel doesn't fold."
        subtitle: "Browser extensions take 2 clicks to turn off. Quorvanel runs at the system level."
    }
    Row {
        id: panels
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 660)
        spacing: 18

        Item {
            objectName: "livePreview"
            width: 245
            height: 240
            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusLarge
                color: Theme.alpha(Theme.ink, 0.72)
                border.width: 1.2
                border.color: Theme.alpha(Theme.accent, 0.32)
            }
            // A picture painted once: a shape would be drawn again, with
            // the snow under it, on every frame of the software renderer.
            RadialGlow {
                anchors.fill: parent
                centre: Qt.point(122.5, 120)
                radius: 120
                focalRadius: 10
                innerColor: Theme.alpha(Theme.accent, 0.14)
                middleColor: Theme.alpha(Theme.accent, 0.07)
                outerColor: "transparent"
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 12
                KitText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "LIVE PREVIEW"; size: Theme.fontMicro; weight: Font.Bold; font.letterSpacing: 1.6; color: Theme.textOnSkyMuted
                }
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48; height: 48
                    Image {
                        objectName: "exampleIcon"
                        visible: root.flow.exampleAppId !== ""
                        anchors.fill: parent
                        source: visible ? "image://fadedappicon/" + encodeURIComponent(root.flow.exampleAppId) : ""
                        sourceSize: Qt.size(96, 96)
                        opacity: 0.48
                        smooth: true
                    }
                    Picture {
                        objectName: "exampleFallback"
                        visible: root.flow.exampleAppId === ""
                        anchors.centerIn: parent
                        size: 46
                        name: "ScreenApps3D"
                        opacity: 0.65
                    }
                }
                KitText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "BLOCKED"; size: Theme.fontHeading; weight: Font.Black; font.letterSpacing: 6
                }
                KitText {
                    objectName: "exampleLine"
                    width: parent.width
                    text: root.flow.exampleLine
                    size: Theme.fontFootnote
                    weight: Font.DemiBold
                    color: Theme.accent
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                KitText {
                    width: parent.width
                    text: "Stays locked until your timer or schedule ends."
                    size: Theme.fontCaption
                    color: Theme.textOnSkyMuted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
        }

        Item {
            width: panels.width - 245 - 18
            height: Math.max(240, rows.implicitHeight + 40)
            GlassSurface {
                anchors.fill: parent
                radius: Theme.radiusLarge
                tint: Theme.alpha(Theme.midnight, 0.45)
                borderOpacity: 0.14
            }
            Column {
                id: rows
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                Repeater {
                    model: root.flow.explainerRows
                    Row {
                        required property var modelData
                        spacing: 12
                        Picture { size: 30; name: modelData.image; fallbackMark: "⚡" }
                        Column {
                            width: rows.width - 42
                            spacing: 2
                            KitText { text: modelData.title; size: Theme.fontCallout; weight: Font.Bold }
                            KitText {
                                width: parent.width
                                text: modelData.detail
                                size: Theme.fontFootnote
                                color: Theme.textOnSkyMuted
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }
        }
    }
}
