import QtQuick
import Quorvanel.Style

// The house with its glow, the cabin's winter light and the crossfade to the
// next stage; the whole group bobs slowly unless motion is reduced.
Item {
    id: scene
    property QtObject model
    readonly property real s: width
    Accessible.ignored: true

    Item {
        id: group
        width: scene.s
        height: scene.s
        property real bob: 0
        y: bob

        Canvas {
            objectName: "glow"
            width: 0.92 * scene.s
            height: width
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 0.08 * scene.s
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const c = width / 2
                const g = ctx.createRadialGradient(c, c, 0.05 * scene.s, c, c, 0.48 * scene.s)
                g.addColorStop(0, Theme.alpha(Theme.accent, 0.55))
                g.addColorStop(0.5, Theme.alpha(Theme.copper, 0.22))
                g.addColorStop(1, Qt.rgba(0, 0, 0, 0))
                ctx.fillStyle = g
                ctx.fillRect(0, 0, width, height)
            }
        }
        HolidayCabinGlow {
            anchors.centerIn: parent
            width: scene.s
            height: scene.s
        }
        FeatheredHouse {
            objectName: "baseHouse"
            anchors.centerIn: parent
            width: 0.96 * scene.s
            height: width
            name: scene.model ? scene.model.baseImage : "house_0"
            seasonalName: scene.model ? scene.model.seasonalImage(name) : name
        }
        FeatheredHouse {
            id: fade
            objectName: "fadeHouse"
            anchors.centerIn: parent
            width: 0.96 * scene.s
            height: width
            readonly property string target: scene.model ? scene.model.fadeImage : ""
            visible: target.length > 0
            name: visible ? target : "house_0"
            seasonalName: scene.model && visible ? scene.model.seasonalImage(target) : name
            opacity: 0
            onTargetChanged: {
                fadeIn.stop()
                opacity = 0
                if (target.length > 0)
                    fadeIn.start()
            }
            NumberAnimation on opacity {
                id: fadeIn
                running: false
                from: 0; to: 1
                duration: 600
                easing.type: Easing.InOutQuad
            }
        }
    }

    // 6 × sin(t·π/3.2): a 6.4 s period, in whole pixels, so the house is
    // drawn again only when it moved by one (at most six times a second)
    // and never while nobody can see it.
    Timer {
        interval: 33
        repeat: true
        running: DrawingGate.allowed && !(scene.model && scene.model.reduceMotion)
        onTriggered: {
            const t = Date.now() / 1000 - 978307200
            group.bob = Math.round(6 * Math.sin(t * Math.PI / 3.2))
        }
        onRunningChanged: if (!running) group.bob = 0
    }
}
