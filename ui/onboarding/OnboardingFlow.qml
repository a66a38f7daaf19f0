import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// The first-run flow: sky, a warm glow, the header (back, progress, counter),
// the current step in a scrolling area, and Continue with "Skip for now".
Item {
    id: root
    objectName: "onboardingFlow"
    property alias appState: flowModel.appState
    readonly property IntroOnboardingViewModel flow: flowModel

    IntroOnboardingViewModel { id: flowModel }
    Component.onCompleted: flowModel.start()

    SkyBackground {
        anchors.fill: parent
        // A warm glow from near the top, over the stars and the snow.
        glowCentre: Qt.point(root.width * 0.5, root.height * 0.08)
        glowRadius: 460
        glowFocalRadius: 20
        glowInnerColor: Theme.alpha(Theme.accent, flowModel.glowOpacity)
        glowMiddleColor: Theme.alpha(Theme.hex("3640A0"), 0.12)
    }

    // Header
    Item {
        id: header
        anchors.top: parent.top
        anchors.topMargin: 38
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width - 72, 680)
        height: 32

        // Hidden rather than disabled on the first step, so it is neither a
        // Tab stop nor announced there; the bar keeps its place.
        KitButton {
            id: back
            objectName: "backButton"
            width: 32; height: 32
            anchors.verticalCenter: parent.verticalCenter
            visible: flowModel.showsBack
            text: "Back"
            focusRadius: 16
            onClicked: flowModel.goBack()
            GlassSurface {
                anchors.fill: parent
                radius: Theme.radiusPanel
                tint: Theme.alpha(Theme.midnight, 0.55)
                borderOpacity: 0.16
            }
            Image {
                anchors.centerIn: parent
                source: Theme.image("symbol-chevron-left")
                sourceSize: Qt.size(28, 28)
                width: 14; height: 14
                opacity: 0.85
            }
        }
        Item {
            id: bar
            objectName: "progressBar"
            anchors.left: back.right
            anchors.leftMargin: 14
            anchors.right: counter.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            height: 5
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 320)
                height: parent.height
                Rectangle { anchors.fill: parent; radius: height / 2; color: Theme.glassFillRaised }
                Rectangle {
                    id: fill
                    objectName: "progressFill"
                    height: parent.height
                    radius: height / 2
                    width: Math.max(12, parent.width * flowModel.progressFraction)
                    Behavior on width { enabled: !Theme.reduceMotion; SpringAnimation { spring: 4; damping: 0.4 } }
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.alpha(Theme.accent, 0.8) }
                        GradientStop { position: 1; color: Theme.accent }
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: 5
                        color: "transparent"
                        border.width: 3
                        border.color: Theme.alpha(Theme.accent, 0.18)
                    }
                }
            }
        }
        KitText {
            id: counter
            objectName: "stepCounter"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            horizontalAlignment: Text.AlignRight
            text: flowModel.counterText
            Accessible.role: Accessible.StaticText
            Accessible.name: "Step " + flowModel.counterText.replace(" / ", " of ")
            size: Theme.fontFootnote
            weight: Font.DemiBold
            color: Theme.textOnSkyMuted
        }
    }

    // Step area
    Flickable {
        id: area
        objectName: "stepArea"
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, stepLoader.height + 16)
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: stepLoader
            objectName: "stepLoader"
            width: Math.min(area.width - 72, 740 - 72)
            x: (area.width - width) / 2 + slide
            y: Math.max(8, (area.height - height) / 2)
            property real slide: 0
            sourceComponent: [pains, hours, apps, explainer, commitment, heard, plan][Math.min(flowModel.step, 6)]
            onLoaded: {
                if (Theme.reduceMotion) {
                    opacity = 0
                    fadeOnly.restart()
                } else {
                    slide = 18
                    opacity = 0
                    enter.restart()
                }
            }
            ParallelAnimation {
                id: enter
                NumberAnimation { target: stepLoader; property: "slide"; to: 0; duration: 360; easing.type: Easing.OutCubic }
                NumberAnimation { target: stepLoader; property: "opacity"; to: 1; duration: 300; easing.type: Easing.OutQuad }
            }
            NumberAnimation { id: fadeOnly; target: stepLoader; property: "opacity"; to: 1; duration: 200 }
        }
    }

    Component { id: pains; PainPointsStep { flow: flowModel } }
    Component { id: hours; HoursLostStep { flow: flowModel } }
    Component { id: apps; FirstAppsStep { flow: flowModel; listHeight: flowModel.appListHeight(area.height) } }
    Component { id: explainer; ExplainerStep { flow: flowModel } }
    Component { id: commitment; CommitmentStep { flow: flowModel } }
    Component { id: heard; HeardAboutStep { flow: flowModel } }
    Component { id: plan; PlanReadyStep { flow: flowModel; previewSize: flowModel.previewSize(area.height) } }

    // Footer
    Column {
        id: footer
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width - 72, 360)
        spacing: 10
        topPadding: 8

        KitButton {
            id: continueButton
            objectName: "continueButton"
            width: parent.width
            height: 50
            text: flowModel.continueTitle
            focusRadius: 25
            scale: pressed ? 0.98 : 1
            Behavior on scale { NumberAnimation { duration: 110 } }
            onClicked: flowModel.advance()
            SoftShadow { cornerRadius: 25 }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.accent
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                KitText {
                    objectName: "continueTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: flowModel.continueTitle
                    size: Theme.fontSubhead
                    weight: Font.Bold
                    color: Theme.navy
                }
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow-right"
                    size: 15
                    color: Theme.navy
                }
            }
        }
        Item {
            width: parent.width
            height: 16
            KitButton {
                id: skip
                objectName: "skipLink"
                visible: flowModel.showsSkip
                anchors.centerIn: parent
                width: skipText.implicitWidth
                height: skipText.implicitHeight
                text: "Skip for now"
                focusRadius: 4
                onClicked: flowModel.advance()
                KitText {
                    id: skipText
                    text: skip.text
                    size: Theme.fontFootnote
                    color: skip.hovered ? Theme.alpha(Theme.textOnSky, 0.72) : Theme.textOnSkyMuted
                }
            }
        }
    }
}
