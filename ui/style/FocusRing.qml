import QtQuick
import Quorvanel.Style

// The keyboard focus ring: drawn just outside the control's edge while the
// control holds focus it got from the keyboard (never after a click), so it
// shows on the sky and on the accent fills alike. A text field's ring lines
// its frame from inside.
Rectangle {
    id: ring
    property Item control: parent
    property real cornerRadius: Theme.radiusButton
    // Along the inside of the edge instead: the frame of a text field, which
    // a scrolling sheet or the frame's own clip would cut a ring outside of.
    property bool inside: false
    // Inside, how far in from the edge: past the frame's own border, which
    // keeps its colour (a field's error red) around the ring.
    property real insideMargin: 0
    readonly property real outset: inside ? -insideMargin : Theme.focusRingGap + Theme.focusRingWidth

    anchors.fill: parent
    anchors.margins: -outset
    radius: cornerRadius > 0 ? cornerRadius + outset : 0
    z: 1000
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    // Controls know whether focus came from the keyboard; a text field shows
    // the ring whenever it takes typing.
    visible: !!control && (control.visualFocus === undefined ? control.activeFocus : control.visualFocus)
    Accessible.ignored: true
}
