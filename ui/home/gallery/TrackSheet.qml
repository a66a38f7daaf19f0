import QtQuick
import Quorvanel.Style
import Quorvanel.Home

// The milestone track in both sizes at a few streaks.
Item {
    id: root
    SkyBackground { anchors.fill: parent }
    Column {
        anchors.centerIn: parent
        width: 640
        spacing: 26
        Repeater {
            model: [0, 7, 45]
            MilestoneTrack { width: 640; height: implicitHeight; streakDays: modelData }
        }
        Repeater {
            model: [29, 120]
            MilestoneTrack {
                objectName: "detailed" + modelData
                width: 640; height: implicitHeight
                streakDays: modelData
                detailed: true
            }
        }
    }
}
