import QtQuick
import Quorvanel.Style

// A sheet over the window: the window dims, the card sits in the middle and
// takes every click and key while it is up. Escape closes it.
Item {
    id: frame
    default property alias content: card.data
    property int cardWidth: 480
    property int cardHeight: card.childrenRect.height
    property color cardColor: Theme.ink
    // A click beside the card closes it, for sheets that hold nothing to lose.
    property bool closesOnBackdrop: false
    signal closeRequested()

    anchors.fill: parent
    focus: visible
    Keys.onEscapePressed: frame.closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
            onClicked: if (frame.closesOnBackdrop) frame.closeRequested()
        }
    }
    Rectangle {
        id: card
        width: frame.cardWidth
        height: frame.cardHeight
        anchors.centerIn: parent
        radius: 14
        color: frame.cardColor
        border.color: Qt.rgba(1, 1, 1, 0.08)
        clip: true
    }
}
