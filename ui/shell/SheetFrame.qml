import QtQuick
import Quorvanel.Style

// A sheet over the window: the window dims, the card sits in the middle and
// takes every click and key while it is up. Escape closes it; the keyboard
// goes back to what had it before.
SheetLayer {
    id: frame
    default property alias content: card.data
    property int cardWidth: 480
    property int cardHeight: card.childrenRect.height
    property color cardColor: Theme.ink
    signal closeRequested()

    shown: true
    // A click beside the card closes only sheets that hold nothing to lose;
    // those set closesOnBackdrop.
    closesOnBackdrop: false
    onEscapePressed: frame.closeRequested()
    onBackdropClicked: frame.closeRequested()

    Rectangle {
        id: card
        width: frame.cardWidth
        height: frame.cardHeight
        anchors.centerIn: parent
        radius: Theme.radiusButton
        color: frame.cardColor
        border.color: Theme.glassFillRaised
        clip: true
    }
}
