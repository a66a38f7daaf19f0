import QtQuick
import Quorvanel.Style

// The little sideways shake of a refused pick: -7, 7, -5, 4, 0 points.
SequentialAnimation {
    id: root
    property real offset: 0
    NumberAnimation { target: root; property: "offset"; to: -7; duration: Theme.reduceMotion ? 0 : 55; easing.type: Easing.InOutQuad }
    NumberAnimation { target: root; property: "offset"; to: 7; duration: Theme.reduceMotion ? 0 : 55; easing.type: Easing.InOutQuad }
    NumberAnimation { target: root; property: "offset"; to: -5; duration: Theme.reduceMotion ? 0 : 55; easing.type: Easing.InOutQuad }
    NumberAnimation { target: root; property: "offset"; to: 4; duration: Theme.reduceMotion ? 0 : 55; easing.type: Easing.InOutQuad }
    NumberAnimation { target: root; property: "offset"; to: 0; duration: Theme.reduceMotion ? 0 : 55; easing.type: Easing.InOutQuad }
}
