import QtQuick
import Quorvanel.Style
import Quorvanel.Home

// The milestone track in both sizes at a few streaks.
Item {
    id: root
    property bool openPreview: false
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
                id: detailedTrack
                objectName: "detailed" + modelData
                width: 640; height: implicitHeight
                streakDays: modelData
                detailed: true
                Component.onCompleted: if (root.openPreview && modelData === 29) detailedTrack.model.openPreview(30)
            }
        }
    }
}
