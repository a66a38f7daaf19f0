import QtQuick
import Quorvanel.Style
import Quorvanel.Onboarding

// Step 2: the first apps to block, searchable, and the adult-sites switch.
Column {
    id: root
    property IntroOnboardingViewModel flow
    property real listHeight: 112
    spacing: 14

    StepHeader {
        spacing: 6
        eyebrow: "BUILD YOUR SHIELD"
        title: "Pick your first apps to block"
        subtitle: "Choose the apps that quietly steal your hours — we'll hold the line when willpower fades."
    }
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 620)
        height: card.implicitHeight + 32
        GlassSurface {
            anchors.fill: parent
            radius: Theme.radiusCard
            tint: Theme.alpha(Theme.midnight, 0.45)
            borderOpacity: 0.14
        }
        Column {
            id: card
            x: 16; y: 16
            width: parent.width - 32
            spacing: 10

            Rectangle {
                width: parent.width
                height: 38
                radius: Theme.radiusRow
                color: Theme.glassFill
                Image {
                    id: glass
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    source: Theme.image("symbol-magnifying-glass")
                    sourceSize: Qt.size(30, 30)
                    width: 15; height: 15
                    opacity: 0.45
                }
                KitTextField {
                    id: search
                    frame: parent
                    objectName: "appSearch"
                    placeholderText: "Search your apps…"
                    anchors.left: glass.right
                    anchors.leftMargin: 10
                    anchors.right: badge.visible ? badge.left : parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.flow.appSearch
                    onTextEdited: root.flow.appSearch = text
                    color: Theme.textOnSky
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontCallout
                    font.weight: Font.Medium
                    selectByMouse: true
                    clip: true
                    KitText {
                        visible: search.text.length === 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Search your apps…"
                        size: Theme.fontCallout
                        color: Theme.textOnSkyMuted
                        Accessible.ignored: true
                    }
                }
                Rectangle {
                    id: badge
                    objectName: "selectedBadge"
                    visible: root.flow.selectedBadge !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 18
                    height: badgeText.implicitHeight + 8
                    radius: height / 2
                    color: Theme.accent
                    KitText {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.flow.selectedBadge
                        size: Theme.fontCaption
                        weight: Font.Bold
                        color: Theme.navy
                    }
                }
            }

            GridView {
                id: grid
                objectName: "appGrid"
                width: parent.width
                height: root.listHeight
                clip: true
                cellWidth: width / 2
                cellHeight: 48
                boundsBehavior: Flickable.StopAtBounds
                model: root.flow.filteredApps
                delegate: Item {
                    id: cell
                    required property var modelData
                    required property int index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    AppCell {
                        objectName: "app_" + cell.modelData.id
                        x: cell.index % 2 === 0 ? 0 : 4
                        width: parent.width - 4
                        height: 40
                        appId: cell.modelData.id
                        name: cell.modelData.name
                        picked: cell.modelData.picked
                        onClicked: root.flow.toggleDraftApp(appId, picked)
                    }
                }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.glassFillRaised }

            Item {
                width: parent.width
                height: Math.max(adultText.implicitHeight, toggle.implicitHeight)
                Picture {
                    id: adultPicture
                    anchors.verticalCenter: parent.verticalCenter
                    size: 28
                    name: "Adult18Crossed3D"
                    fallbackMark: "18"
                }
                Column {
                    id: adultText
                    anchors.left: adultPicture.right
                    anchors.leftMargin: 12
                    anchors.right: toggle.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    KitText { text: "Block adult sites across every browser"; size: Theme.fontBody; weight: Font.DemiBold }
                    KitText { text: "Every browser, private windows included"; size: Theme.fontCaption; color: Theme.textOnSkyMuted }
                }
                PeachToggle {
                    id: toggle
                    objectName: "adultSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Block adult sites across every browser"
                    checked: root.flow.draft.wantsAdultSites
                    onToggled: (value) => root.flow.draft.wantsAdultSites = value
                }
            }
        }
    }
}
