import QtQuick
import Quorvanel.Style

// A small turning arc: work is under way.
Item {
    id: root
    property color color: Theme.textOnSky
    property real size: 14
    width: size
    height: size

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2
            ctx.lineCap = "round"
            ctx.strokeStyle = root.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimation on rotation {
            running: root.visible && DrawingGate.allowed && !Theme.reduceMotion
            from: 0; to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
