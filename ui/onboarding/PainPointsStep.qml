import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 0: the kinds of distraction, any number of them.
Column {
    id: root
    property IntroOnboardingViewModel flow
    spacing: 26

    StepHeader {
        spacing: 10
        eyebrow: "PERSONALIZE QUORVANEL"
        title: "What pulls you off track on your computer?"
        subtitle: "Pick everything that applies. We'll tailor your protection setup around it."
    }
    Grid {
        id: grid
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 620)
        columns: 2
        spacing: 14
        Repeater {
            model: root.flow.painOptions
            OptionCard {
                required property var modelData
                readonly property bool selected: root.flow.draft.selectedPains.indexOf(modelData.id) >= 0
                objectName: "pain_" + modelData.id
                width: (grid.width - 14) / 2
                title: modelData.title
                chosen: selected
                onClicked: root.flow.togglePain(modelData.id, selected)
                Picture {
                    anchors.fill: parent
                    size: 42
                    name: modelData.imageName
                    fallbackMark: modelData.id === "adult" ? "18" : "•"
                }
            }
        }
    }
}
