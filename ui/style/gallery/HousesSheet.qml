import QtQuick
import Quorvanel.Style

// Every house stage over its halo; `snowy` shows the winter pictures (the
// halo keeps the plain stage).
Item {
    id: sheet
    property bool snowy: false
    readonly property var stages: [
        { days: 0, name: "house_0", stage: 0, caption: "Day 0" },
        { days: 7, name: "house_7", stage: 1, caption: "7 days" },
        { days: 30, name: "house_30", stage: 2, caption: "30 days" },
        { days: 60, name: "house_60", stage: 3, caption: "60 days" },
        { days: 90, name: "house_90", stage: 4, caption: "90 days" }
    ]

    SkyBackground { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: sheet.snowy ? "Your house in winter" : "Your house grows with every clean day"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.Black
        }
        Row {
            spacing: 8
            Repeater {
                model: sheet.stages
                Column {
                    spacing: 6
                    HousePicture {
                        objectName: "house_" + modelData.days
                        width: 204; height: 204
                        imageName: modelData.name + (sheet.snowy ? "_snow" : "")
                        stage: modelData.stage
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.caption
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                    }
                }
            }
        }
    }
}
