import QtQuick
import QtQuick.Controls
import Quorvanel.Style

// A small sheet that previews a house not yet reached and says how many days
// are left. Escape and Close dismiss it.
Popup {
    id: sheet
    property QtObject model
    objectName: "lockedPhasePreview"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 404
    height: Math.max(452, content.implicitHeight + 56)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (model) model.closePreview()
    Connections {
        target: sheet.model
        function onPreviewChanged() {
            if (sheet.model.previewOpen)
                sheet.open()
            else
                sheet.close()
        }
    }
    Overlay.modal: Rectangle { color: Theme.alpha(Theme.black, 0.45) }

    background: Rectangle {
        radius: Theme.radiusSheet
        color: Theme.ink
        clip: true
        Canvas {
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const cx = width * 0.5, cy = height * 0.36
                const g = ctx.createRadialGradient(cx, cy, 10, cx, cy, 210)
                g.addColorStop(0, Theme.alpha(Theme.accent, 0.18))
                g.addColorStop(0.5, Qt.rgba(0x36 / 255, 0x40 / 255, 0x96 / 255, 0.14))
                g.addColorStop(1, Qt.rgba(0, 0, 0, 0))
                ctx.fillStyle = g
                ctx.fillRect(0, 0, width, height)
            }
        }
    }

    contentItem: Item {
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 18
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220; height: 220
                LockedHouse {
                    id: house
                    anchors.fill: parent
                    source: sheet.model ? sheet.model.previewImage : ""
                    locked: true
                    blur: 7.5
                    grey: 0
                    dim: 0.78
                    // Whole to 55 % of the way from 10 to 118 points out,
                    // then fading to nothing at the edge of that span.
                    fadeFrom: 10 + 0.55 * 108
                    fadeTo: 118
                }
                Rectangle {
                    objectName: "dayBadge"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    width: badgeRow.implicitWidth + 24
                    height: badgeRow.implicitHeight + 12
                    radius: height / 2
                    color: Theme.alpha(Theme.midnight, 0.86)
                    border.width: 1
                    border.color: Theme.alpha(Theme.accent, 0.35)
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 6
                        Image {
                            width: 15; height: 15
                            anchors.verticalCenter: parent.verticalCenter
                            source: Theme.image("ScreenLock3D")
                            sourceSize: Qt.size(30, 30)
                        }
                        KitText {
                            horizontalAlignment: Text.AlignHCenter
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.model ? sheet.model.previewBadge : ""
                            size: Theme.fontFootnote
                            weight: Font.Bold
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 8
                KitText {
                    objectName: "previewTitle"
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: sheet.model ? sheet.model.previewTitle : ""
                    size: Theme.fontTitle2
                    weight: Font.Bold
                }
                KitText {
                    objectName: "previewRemaining"
                    horizontalAlignment: Text.AlignHCenter
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(320, parent.width)
                    text: sheet.model ? sheet.model.previewRemaining : ""
                    size: Theme.fontBody
                    color: Theme.alpha(Theme.textOnSky, 0.62)
                    wrapMode: Text.Wrap
                    lineHeight: 1.15
                }
            }
            FilledButton {
                objectName: "closeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 140; height: 40; radius: Theme.radiusLarge
                color: Theme.accent
                KitText {
                    horizontalAlignment: Text.AlignHCenter
                    anchors.centerIn: parent
                    text: "Close"
                    size: Theme.fontCallout
                    weight: Font.DemiBold
                    color: Theme.navy
                    Accessible.ignored: true
                }
                onClicked: sheet.close()
                text: "Close"
            }
        }
    }
}
