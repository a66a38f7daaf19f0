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

    // A control the keyboard reaches below the fold (or past the side) of a
    // scrolling page or list is scrolled into view, ring and all, in every
    // scrolling area around it.
    onVisibleChanged: if (visible) Qt.callLater(reveal)
    function reveal() {
        if (!visible || !control)
            return
        let shown = ring
        for (let area = control.parent; area; area = area.parent) {
            if (area.contentItem === undefined || area.contentY === undefined || area.flickableDirection === undefined)
                continue
            const at = shown.mapToItem(area.contentItem, 0, 0)
            const margin = 8
            if (area.contentHeight > area.height) {
                const top = at.y - margin
                const bottom = at.y + shown.height + margin
                const lowest = area.originY + area.contentHeight - area.height
                if (top < area.contentY)
                    area.contentY = Math.max(area.originY, top)
                else if (bottom > area.contentY + area.height)
                    area.contentY = Math.min(lowest, bottom - area.height)
            }
            if (area.contentWidth > area.width) {
                const left = at.x - margin
                const right = at.x + shown.width + margin
                const rightmost = area.originX + area.contentWidth - area.width
                if (left < area.contentX)
                    area.contentX = Math.max(area.originX, left)
                else if (right > area.contentX + area.width)
                    area.contentX = Math.min(rightmost, right - area.width)
            }
            shown = area
        }
    }
}
