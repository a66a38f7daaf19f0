import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 6: the plan with its days-a-year figure and the house stages preview.
Column {
    id: root
    property IntroOnboardingViewModel flow
    property real previewSize: 176
    readonly property var stage: flow.selectedStage
    readonly property bool still: Theme.reduceMotion
    spacing: 14

    StepHeader {
        spacing: 6
        eyebrow: "YOUR PLAN IS READY"
        title: "Every clean day builds your house."
        subtitle: root.flow.planSubtitle
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.previewSize
            height: root.previewSize
            scale: root.flow.revealHouses ? 1 : 0.92
            opacity: root.flow.revealHouses ? 1 : 0
            Behavior on scale { enabled: !root.still; SpringAnimation { spring: 3.2; damping: 0.32 } }
            Behavior on opacity { enabled: !root.still; NumberAnimation { duration: 380; easing.type: Easing.OutCubic } }
            HousePicture {
                id: hero
                objectName: "heroHouse"
                anchors.fill: parent
                imageName: WinterTheme.seasonalHouseImageName(root.stage.image)
                stage: root.stage.index
            }
        }
        KitText {
            objectName: "stageCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.stage.dayLabel + " · " + root.stage.caption
            size: Theme.fontBody
            weight: Font.DemiBold
            color: Theme.accent
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: parent; property: "opacity"; to: 0.2; duration: 100 }
                    PropertyAction { }
                    NumberAnimation { target: parent; property: "opacity"; to: 1; duration: 100 }
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: root.flow.houseStages
                ChoiceButton {
                    id: tile
                    required property var modelData
                    readonly property bool selected: root.flow.selectedHouseStageIndex === modelData.index
                    objectName: "stageTile_" + modelData.index
                    width: 70
                    height: tileColumn.implicitHeight + 16
                    exclusive: true
                    text: modelData.dayLabel
                    checked: selected
                    focusRadius: 14
                    onClicked: root.flow.selectedHouseStageIndex = tile.modelData.index
                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.radiusButton
                        color: tile.selected ? Theme.alpha(Theme.accent, 0.16) : Theme.alpha(Theme.textOnSky, 0.04)
                        border.width: tile.selected ? 1.4 : 1
                        border.color: tile.selected ? Theme.alpha(Theme.accent, 0.55) : Theme.alpha(Theme.textOnSky, 0.07)
                    }
                    opacity: root.flow.revealHouses ? 1 : 0
                    transform: Translate { y: root.flow.revealHouses ? 0 : 8; Behavior on y { enabled: !root.still; NumberAnimation { duration: 420; easing.type: Easing.OutBack } } }
                    Behavior on opacity {
                        enabled: !root.still
                        SequentialAnimation {
                            PauseAnimation { duration: 60 * tile.modelData.index }
                            NumberAnimation { duration: 380; easing.type: Easing.OutCubic }
                        }
                    }
                    Column {
                        id: tileColumn
                        anchors.centerIn: parent
                        spacing: 5
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 50; height: 42
                            source: Theme.image(WinterTheme.seasonalHouseImageName(tile.modelData.image))
                            sourceSize: Qt.size(100, 84)
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                        }
                        KitText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.modelData.dayLabel
                            size: Theme.fontCaption
                            weight: tile.selected ? Font.Bold : Font.DemiBold
                            color: tile.selected ? Theme.accent : Theme.textOnSkyMuted
                        }
                    }
                }
            }
        }
        KitText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Click any stage to preview"
            size: Theme.fontCaption
            color: Theme.textOnSkyMuted
        }
    }
    // Each arrival replays the reveal.
    Component.onCompleted: {
        root.flow.revealHouses = false
        Qt.callLater(function() { root.flow.revealHouses = true })
    }
}
