import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 1: hours a day lost, and what they add up to.
Column {
    id: root
    property IntroOnboardingViewModel flow
    spacing: 20

    StepHeader {
        spacing: 8
        eyebrow: "THE REAL COST"
        title: "How many hours a day slip away on your computer?"
        subtitle: "A quick tab check turns into an hour. See what it adds up to."
    }
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 600)
        height: panel.implicitHeight + 44
        GlassSurface {
            anchors.fill: parent
            radius: Theme.radiusHero
            tint: Theme.alpha(Theme.midnight, 0.45)
            borderOpacity: 0.14
        }
        Column {
            id: panel
            x: 22; y: 22
            width: parent.width - 44
            spacing: 18

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                KitText {
                    id: hoursValue
                    objectName: "hoursText"
                    text: root.flow.hoursText
                    size: 50
                    weight: Font.Black
                }
                KitText {
                    anchors.baseline: hoursValue.baseline
                    text: "hours / day"
                    size: 17
                    weight: Font.DemiBold
                    color: Theme.textOnSkyMuted
                }
            }
            Column {
                width: parent.width - 12
                x: 6
                spacing: 8
                KitSlider {
                    id: slider
                    objectName: "hoursSlider"
                    width: parent.width
                    height: 32
                    from: 0.5
                    to: 12
                    stepSize: 0.5
                    text: "Hours a day"
                    value: root.flow.draft.dailyHoursLost
                    onMoved: root.flow.draft.dailyHoursLost = value
                }
                Item {
                    width: parent.width
                    height: marks.implicitHeight
                    KitText { id: marks; text: "30 min"; size: Theme.fontCaption; color: Theme.textOnSkyMuted }
                    KitText { anchors.horizontalCenter: parent.horizontalCenter; text: "6 hrs"; size: Theme.fontCaption; color: Theme.textOnSkyMuted }
                    KitText { anchors.right: parent.right; text: "12+ hrs"; size: Theme.fontCaption; color: Theme.textOnSkyMuted }
                }
            }
            Row {
                id: cards
                width: parent.width
                spacing: 14
                ProjectionCard {
                    width: (cards.width - 14) / 2
                    height: Math.max(implicitHeight, wonBack.implicitHeight)
                    caption: "ON THIS PATH"
                    captionColor: Theme.textOnSkyMuted
                    figure: root.flow.yearsLostText
                    figureObjectName: "yearsLost"
                    figureColor: Theme.gold
                    sentence: "of your waking life lost to distractions"
                    sentenceOpacity: 0.55
                    fill: Theme.alpha(Theme.textOnSky, 0.04)
                }
                ProjectionCard {
                    id: wonBack
                    width: (cards.width - 14) / 2
                    caption: "WITH QUORVANEL"
                    captionColor: Theme.accent
                    figure: root.flow.wonBackText
                    figureObjectName: "wonBack"
                    figureColor: Theme.accent
                    sentence: root.flow.daysSentence
                    sentenceOpacity: 0.68
                    fill: Theme.alpha(Theme.accent, 0.10)
                    stroke: Theme.alpha(Theme.accent, 0.28)
                }
            }
        }
    }
}
