import QtQuick
import Quorvanel.Style

// The winter look over a night sky: snowfall, the garland, the cabin glow
// behind the house and the snow crest on the main button.
// Out of season or with the switch off none of the decorations draw.
Rectangle {
    id: sheet
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.hex("0B0F2E") }
        GradientStop { position: 1; color: Theme.hex("1C2452") }
    }

    HolidaySnowfall { objectName: "snowfall"; anchors.fill: parent }
    HolidayGarland { objectName: "garland"; width: parent.width; height: 54; y: 0 }

    Item {
        id: house
        x: 120; y: 120
        width: 300; height: 300
        HolidayCabinGlow { objectName: "glow"; anchors.fill: parent }
        Image {
            anchors.fill: parent
            source: Theme.image(WinterTheme.seasonalHouseImageName("house_30"))
            sourceSize: Qt.size(600, 600)
            fillMode: Image.PreserveAspectFit
        }
    }

    Rectangle {
        id: button
        objectName: "mainButton"
        x: 150; y: 500
        width: 240; height: 56
        radius: 28
        color: Theme.peach
        HolidaySnowCrest {
            objectName: "crest"
            x: -30; y: -34
            width: button.width + 60
            height: button.height + 132
        }
        Text {
            anchors.centerIn: parent
            text: "Start blocking"
            color: Theme.navy
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Black
        }
    }
}
