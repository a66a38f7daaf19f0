import QtQuick
import Quorvanel.Style

// One month, Monday first, with a dot under each clean or missed day.
GlassCard {
    id: card
    property QtObject model
    padding: 20

    Column {
        width: parent.width
        spacing: 14

        Item {
            width: parent.width
            height: 32
            Chevron {
                objectName: "previousMonth"
                anchors.left: parent.left
                symbol: "symbol-chevron-left"
                enabledLook: true
                accessibleName: "Previous month"
                onClicked: card.model.showPreviousMonth()
            }
            KitText {
                objectName: "monthTitle"
                horizontalAlignment: Text.AlignHCenter
                anchors.centerIn: parent
                text: card.model ? card.model.monthTitle : ""
                size: Theme.fontHeadline
                weight: Font.DemiBold
            }
            Chevron {
                objectName: "nextMonth"
                anchors.right: parent.right
                symbol: "symbol-chevron-right"
                enabledLook: card.model ? card.model.canShowNext : false
                accessibleName: "Next month"
                onClicked: if (card.model.canShowNext) card.model.showNextMonth()
            }
        }
        Row {
            width: parent.width
            Repeater {
                model: ["M", "T", "W", "T", "F", "S", "S"]
                KitText {
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width / 7
                    text: modelData
                    // Read as the day it heads: Tuesday and Thursday share a letter.
                    Accessible.name: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"][index]
                    size: Theme.fontCaption
                    weight: Font.DemiBold
                    color: Theme.textOnSkyMuted
                }
            }
        }
        Grid {
            objectName: "dayGrid"
            width: parent.width
            columns: 7
            rowSpacing: 8
            Repeater {
                model: card.model ? card.model.cells : []
                Item {
                    width: Math.max(10, card.width / 7 - 40 / 7)
                    height: 36
                    Accessible.role: modelData.empty ? Accessible.NoRole : Accessible.StaticText
                    Accessible.name: modelData.empty ? "" : modelData.accessibleName
                    Column {
                        visible: !modelData.empty
                        anchors.centerIn: parent
                        spacing: 3
                        KitText {
                            horizontalAlignment: Text.AlignHCenter
                            width: 28; height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: modelData.empty ? "" : modelData.day
                            size: Theme.fontBody
                            color: modelData.future ? Theme.textOnSkyMuted : Theme.textOnSky
                            // The cell reads the day with its mark.
                            Accessible.ignored: true
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 5; height: 5; radius: width / 2
                            color: modelData.mark === 1 ? Theme.accent
                                : modelData.mark === 2 ? Theme.alpha(Theme.textOnSky, 0.28) : "transparent"
                        }
                    }
                }
            }
        }
        Row {
            spacing: 16
            Repeater {
                model: [{ "text": "Clean", "color": Theme.accent }, { "text": "Missed", "color": Theme.alpha(Theme.textOnSky, 0.28) }]
                Row {
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6; height: 6; radius: width / 2
                        color: modelData.color
                    }
                    KitText {
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.text
                        size: Theme.fontFootnote
                        color: Theme.textOnSkyMuted
                    }
                }
            }
        }
    }
}
