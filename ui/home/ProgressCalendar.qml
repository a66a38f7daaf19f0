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
            HomeText {
                objectName: "monthTitle"
                anchors.centerIn: parent
                text: card.model ? card.model.monthTitle : ""
                size: 16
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
                HomeText {
                    width: parent.width / 7
                    text: modelData
                    size: 11
                    weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.35)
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
                        HomeText {
                            width: 28; height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: modelData.empty ? "" : modelData.day
                            size: 13
                            color: Qt.rgba(1, 1, 1, modelData.future ? 0.25 : 1)
                        }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 5; height: 5; radius: 2.5
                            color: modelData.mark === 1 ? Theme.accent
                                : modelData.mark === 2 ? Qt.rgba(1, 1, 1, 0.28) : "transparent"
                        }
                    }
                }
            }
        }
        Row {
            spacing: 16
            Repeater {
                model: [{ "text": "Clean", "color": Theme.accent }, { "text": "Missed", "color": Qt.rgba(1, 1, 1, 0.28) }]
                Row {
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6; height: 6; radius: 3
                        color: modelData.color
                    }
                    HomeText {
                        text: modelData.text
                        size: 12
                        color: Qt.rgba(1, 1, 1, 0.45)
                    }
                }
            }
        }
    }
}
