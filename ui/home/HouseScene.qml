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

        // The glow disc (0.92 of the scene) blurred by 18 points: the blur is
        // worked out once along the radius (the disc is round, so a blurred
        // disc is a radial gradient too) and laid into the stops, so it is
        // painted once without an effect pass.
        Canvas {
            objectName: "glow"
            readonly property real blur: 18
            // Whole pixels: drawn again under every frame of what lies
            // over it, it is then copied, not resampled.
            width: Math.round(0.92 * scene.s + 2 * blur)
            height: width
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 0.08 * scene.s
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const s = scene.s, disc = 0.46 * s, outer = disc + blur, sigma = blur / 2
                const r0 = 0.05 * s, r1 = 0.48 * s
                const a = Theme.accent, b = Theme.copper
                // The unblurred disc at radius r, premultiplied.
                const at = r => {
                    r = Math.abs(r)
                    if (r > disc)
                        return [0, 0, 0, 0]
                    const u = Math.max(0, (r - r0) / (r1 - r0))
                    const k = Math.min(u / 0.5, 1)
                    const alpha = u <= 0.5 ? 0.55 + (0.22 - 0.55) * k : 0.22 * (1 - (u - 0.5) / 0.5)
                    const mix = (x, y) => x + (y - x) * k
                    return [mix(a.r, b.r) * alpha, mix(a.g, b.g) * alpha, mix(a.b, b.b) * alpha, alpha]
                }
                const c = width / 2
                const g = ctx.createRadialGradient(c, c, 0, c, c, outer)
                const stops = 24
                for (let i = 0; i <= stops; ++i) {
                    const r = outer * i / stops
                    const sum = [0, 0, 0, 0]
                    let weights = 0
                    for (let d = -3 * sigma; d <= 3 * sigma; d += 1) {
                        const w = Math.exp(-d * d / (2 * sigma * sigma))
                        const p = at(r + d)
                        for (let j = 0; j < 4; ++j)
                            sum[j] += w * p[j]
                        weights += w
                    }
                    const alpha = sum[3] / weights
                    g.addColorStop(i / stops, alpha > 0.0005
                        ? Qt.rgba(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], alpha)
                        : Qt.rgba(b.r, b.g, b.b, 0))
                }
                ctx.fillStyle = g
                ctx.fillRect(0, 0, width, height)
            }
        }
        HolidayCabinGlow {
            // One picture: its frames repaint one square, not a spot a puff.
            drawnAsOnePicture: true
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
    // drawn again only when it moved (a pixel a step, now and then two), at
    // most four times a second: in the frames its halo and cabin glow
    // repaint the whole scene anyway, not in the snow's frames between
    // them, and never while nobody can see it.
    FrameClock {
        framesPerSecond: 4
        running: DrawingGate.allowed && !(scene.model && scene.model.reduceMotion)
        onTicked: {
            const t = Date.now() / 1000 - 978307200
            group.bob = Math.round(6 * Math.sin(t * Math.PI / 3.2))
        }
        onRunningChanged: if (!running) group.bob = 0
    }
}
