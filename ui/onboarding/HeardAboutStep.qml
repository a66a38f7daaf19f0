import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 5: where the user heard of us; "Other" opens a free-text row.
Column {
    id: root
    property IntroOnboardingViewModel flow
    spacing: 20

    StepHeader {
        spacing: 8
        eyebrow: "ONE QUICK QUESTION"
        title: "How did you hear about Quorvanel?"
        subtitle: "Helps us reach more people trying to take back their focus."
    }
    Grid {
        id: grid
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 600)
        columns: 2
        columnSpacing: 12
        rowSpacing: 10
        Repeater {
            model: root.flow.heardOptions
            OptionCard {
                required property var modelData
                readonly property bool selected: root.flow.draft.heardAboutUs === modelData.id
                objectName: "heard_" + modelData.id
                width: (grid.width - 12) / 2
                minHeight: 52
                cornerRadius: 16
                horizontalPadding: 14
                verticalPadding: 11
                titleSize: 14
                markSize: 16
                titleLines: 1
                pictureSize: 28
                title: modelData.title
                exclusive: true
                chosen: selected
                onClicked: root.flow.selectHeardOption(modelData.id, selected)
                SourceBadge {
                    anchors.fill: parent
                    mark: modelData.badge
                    hue: modelData.hue
                }
            }
        }
    }
    Item {
        id: otherRow
        objectName: "otherRow"
        visible: root.flow.draft.heardAboutUs === "other"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 600)
        height: 48
        GlassSurface {
            anchors.fill: parent
            radius: Theme.radiusPanel
            tint: Theme.alpha(Theme.accent, 0.1)
            borderOpacity: 0.32
        }
        Picture {
            id: pencil
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 22
            name: "Pencil3D"
        }
        KitTextField {
            id: other
            frame: parent
            focusRadius: Theme.radiusPanel
            objectName: "otherField"
            placeholderText: "Type where you heard about Quorvanel…"
            anchors.left: pencil.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.flow.draft.heardAboutUsOther
            onTextEdited: root.flow.draft.heardAboutUsOther = text
            color: Theme.textOnSky
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontCallout
            font.weight: Font.Medium
            selectByMouse: true
            clip: true
            onActiveFocusChanged: if (!activeFocus && root.flow.otherHeardFocused) root.flow.otherHeardFocused = false
            KitText {
                visible: other.text.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: "Type where you heard about Quorvanel…"
                size: Theme.fontCallout
                color: Theme.textOnSkyMuted
                Accessible.ignored: true
            }
        }
        Connections {
            target: root.flow
            function onOtherHeardFocusedChanged() {
                if (root.flow.otherHeardFocused)
                    Qt.callLater(other.forceActiveFocus)
                else if (other.activeFocus)
                    other.focus = false
            }
        }
        Component.onCompleted: if (root.flow.otherHeardFocused) Qt.callLater(other.forceActiveFocus)
    }
}
