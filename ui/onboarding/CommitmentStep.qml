import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 4: the personal reason, typed or picked from the suggestions.
Column {
    id: root
    property IntroOnboardingViewModel flow
    spacing: 22

    StepHeader {
        spacing: 10
        eyebrow: "YOUR COMMITMENT"
        title: "What will you do with that time back?"
        subtitle: "Write a short reminder. Quorvanel shows it right on your home screen when you need it."
    }
    Item {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 580)
        height: content.implicitHeight + 44
        GlassSurface {
            anchors.fill: parent
            radius: Theme.radiusCard
            tint: Theme.alpha(Theme.midnight, 0.45)
            borderOpacity: 0.14
        }
        Column {
            id: content
            x: 22; y: 22
            width: parent.width - 44
            spacing: 14

            Rectangle {
                width: parent.width
                height: why.implicitHeight + 28
                radius: Theme.radiusButton
                color: Theme.glassFill
                border.width: 1
                border.color: Theme.alpha(Theme.accent, root.flow.draft.personalWhy.length > 0 ? 0.45 : 0.12)
                KitTextField {
                    id: why
                    frame: parent
                    objectName: "whyField"
                    placeholderText: "e.g. Finish my projects and stop wasting nights scrolling"
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.flow.draft.personalWhy
                    onTextEdited: root.flow.draft.personalWhy = text
                    color: Theme.textOnSky
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontHeadline
                    font.weight: Font.Medium
                    selectByMouse: true
                    clip: true
                    KitText {
                        visible: why.text.length === 0
                        width: parent.width
                        text: "e.g. Finish my projects and stop wasting nights scrolling"
                        size: Theme.fontHeadline
                        color: Theme.textOnSkyMuted
                        Accessible.ignored: true
                        elide: Text.ElideRight
                    }
                }
            }
            Item {
                width: parent.width
                height: label.implicitHeight + 2
                KitText {
                    id: label
                    y: 2
                    text: "OR PICK ONE"
                    size: Theme.fontMicro
                    weight: Font.Bold
                    font.letterSpacing: 1.4
                    color: Theme.textOnSkyMuted
                }
            }
            Grid {
                id: chips
                readonly property int count: root.flow.suggestionColumns(width)
                width: parent.width
                columns: count
                spacing: 8
                Repeater {
                    model: root.flow.whySuggestions
                    ChoiceButton {
                        id: chip
                        required property string modelData
                        required property int index
                        // Read the answer here so the mark follows every edit.
                        readonly property bool picked: root.flow.draft.personalWhy !== null
                            && root.flow.isSuggestionPicked(modelData)
                        objectName: "chip_" + index
                        width: (chips.width - (chips.count - 1) * 8) / chips.count
                        height: chipText.implicitHeight + 16
                        exclusive: true
                        text: modelData
                        checked: picked
                        focusRadius: height / 2
                        onClicked: root.flow.pickWhySuggestion(modelData)
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: chip.picked ? Theme.accent : Theme.alpha(Theme.textOnSky, chip.hovered ? 0.11 : 0.07)
                        }
                        KitText {
                            id: chipText
                            anchors.centerIn: parent
                            width: parent.width - 24
                            horizontalAlignment: Text.AlignHCenter
                            text: chip.modelData
                            size: Theme.fontBody
                            weight: Font.DemiBold
                            color: chip.picked ? Theme.navy : Theme.alpha(Theme.textOnSky, 0.82)
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
