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
            radius: 22
            tint: Theme.alpha(Theme.hex("14193A"), 0.45)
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
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: 1
                border.color: Theme.alpha(Theme.accent, root.flow.draft.personalWhy.length > 0 ? 0.45 : 0.12)
                TextInput {
                    id: why
                    objectName: "whyField"
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.flow.draft.personalWhy
                    onTextEdited: root.flow.draft.personalWhy = text
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    selectByMouse: true
                    clip: true
                    OnbText {
                        visible: why.text.length === 0
                        width: parent.width
                        text: "e.g. Finish my projects and stop wasting nights scrolling"
                        size: 16
                        whiteOpacity: 0.35
                        elide: Text.ElideRight
                    }
                }
            }
            Item {
                width: parent.width
                height: label.implicitHeight + 2
                OnbText {
                    id: label
                    y: 2
                    text: "OR PICK ONE"
                    size: 10
                    weight: Font.Bold
                    font.letterSpacing: 1.4
                    whiteOpacity: 0.4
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
                    Rectangle {
                        required property string modelData
                        required property int index
                        // Read the answer here so the mark follows every edit.
                        readonly property bool picked: root.flow.draft.personalWhy !== null
                            && root.flow.isSuggestionPicked(modelData)
                        objectName: "chip_" + index
                        width: (chips.width - (chips.count - 1) * 8) / chips.count
                        height: chipText.implicitHeight + 16
                        radius: height / 2
                        color: picked ? Theme.accent : Qt.rgba(1, 1, 1, chipHover.hovered ? 0.11 : 0.07)
                        OnbText {
                            id: chipText
                            anchors.centerIn: parent
                            width: parent.width - 24
                            horizontalAlignment: Text.AlignHCenter
                            text: parent.modelData
                            size: 13
                            weight: Font.DemiBold
                            color: parent.picked ? Theme.navy : Qt.rgba(1, 1, 1, 0.82)
                            elide: Text.ElideRight
                        }
                        HoverHandler { id: chipHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: root.flow.pickWhySuggestion(parent.modelData) }
                    }
                }
            }
        }
    }
}
