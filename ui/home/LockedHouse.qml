import QtQuick
import Quorvanel.Style
import Quorvanel.Home

// A house picture that can be drawn locked: blurred, greyed and dimmed. Made
// on the CPU, so the milestone houses look the same with or without a GPU.
Item {
    id: root
    property string source
    property bool locked: false
    property real blur: 0
    property real grey: 0
    property real dim: 1
    property real radius: 0
    // A round fade towards the edges (see LockedHousePicture), in points.
    property real fadeFrom: 0
    property real fadeTo: 0

    LockedHousePicture {
        objectName: "lockedHouseEffect"
        anchors.fill: parent
        source: root.source
        locked: root.locked
        blur: root.blur
        grey: root.grey
        dim: root.dim
        fadeFrom: root.fadeFrom
        fadeTo: root.fadeTo
    }
}
