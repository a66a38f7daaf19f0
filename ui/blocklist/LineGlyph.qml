import QtQuick

// A small line drawing in any colour (the symbol art is white only): a
// folder, a pencil, a globe or a no-entry sign.
Canvas {
    id: root
    property string kind: "folder"
    property color color: Theme.textOnSky
    property real size: 10
    width: size
    height: size
    onColorChanged: requestPaint()
    onKindChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const s = width / 24
        ctx.reset()
        ctx.strokeStyle = root.color
        ctx.lineWidth = 2.2 * s
        ctx.lineJoin = "round"
        ctx.lineCap = "round"
        ctx.beginPath()
        if (root.kind === "folder") {
            ctx.moveTo(3 * s, 6 * s); ctx.lineTo(9 * s, 6 * s); ctx.lineTo(11 * s, 8.5 * s)
            ctx.lineTo(21 * s, 8.5 * s); ctx.lineTo(21 * s, 19 * s); ctx.lineTo(3 * s, 19 * s); ctx.closePath()
        } else if (root.kind === "globe" || root.kind === "nosign") {
            ctx.arc(12 * s, 12 * s, 9 * s, 0, 2 * Math.PI)
            if (root.kind === "globe") {
                ctx.moveTo(3 * s, 12 * s); ctx.lineTo(21 * s, 12 * s)
                ctx.moveTo(12 * s, 3 * s); ctx.bezierCurveTo(7 * s, 8 * s, 7 * s, 16 * s, 12 * s, 21 * s)
                ctx.moveTo(12 * s, 3 * s); ctx.bezierCurveTo(17 * s, 8 * s, 17 * s, 16 * s, 12 * s, 21 * s)
            } else {
                ctx.moveTo(5.6 * s, 5.6 * s); ctx.lineTo(18.4 * s, 18.4 * s)
            }
        } else {
            ctx.moveTo(4 * s, 20 * s); ctx.lineTo(5 * s, 15.5 * s); ctx.lineTo(16 * s, 4.5 * s)
            ctx.lineTo(19.5 * s, 8 * s); ctx.lineTo(8.5 * s, 19 * s); ctx.closePath()
        }
        ctx.stroke()
    }
}
