import QtQuick
import QtQuick.Window
import Quorvanel.Style
import Quorvanel.Shield

// The full-screen shield over a blocked application. Every text and decision
// comes from the C++ shield object; this file only lays it out.
Item {
    id: root
    required property QtObject shield
    property bool showContent: false
    // Room for the card and the pill on a narrow screen or window.
    readonly property real contentWidth: Math.max(0, Math.min(460, width - 32))
    readonly property color accent: Theme.accent

    // Backdrop: a soft accent glow fading into the night, over the window's
    // own colour.
    ShieldGlow {
        anchors.fill: parent
        base: root.Window.window ? root.Window.window.color : "transparent"
        ink: Theme.ink
        inkOpacity: 0.55
        radius: 680
        focalRadius: 30
        stops: [
            { position: 0.0, color: Theme.alpha(Theme.accent, 0.14) },
            { position: 0.5, color: Theme.alpha(Theme.hex("1E2558"), 0.18) },
            { position: 1.0, color: Qt.rgba(0, 0, 0, 0.58) }
        ]
    }

    // In the winter season a garland of lights hangs along the top, shown at
    // once like the backdrop.
    HolidayGarland {
        id: garland
        objectName: "garland"
        drawnAsOnePicture: true
        y: 6
        width: root.width
        height: 54
    }

    Column {
        id: content
        // Centred, but below the garland where the window leaves room for
        // both (a narrow window wraps the card into a taller column); where
        // it does not, the close button stays on screen.
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(Math.max(garland.y + garland.height + 8, (root.height - height) / 2), root.height - height)
        spacing: 22
        opacity: root.showContent ? 1 : 0
        scale: root.showContent ? 1 : 0.97
        // With reduce motion a short ease-out instead of the springy entrance.
        Behavior on opacity {
            enabled: !root.introSettled
            NumberAnimation { duration: root.introDuration; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            enabled: !root.introSettled
            NumberAnimation {
                duration: root.introDuration
                easing.type: Theme.reduceMotion ? Easing.OutCubic : Easing.OutBack
                easing.overshoot: 0.6
            }
        }

        // Status pill
        Item {
            objectName: "statusPill"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 34
            width: Math.min(pillRow.implicitWidth, root.contentWidth - 32) + 32
            GlassSurface {
                anchors.fill: parent
                radius: 17
                tint: Theme.alpha(Theme.accent, 0.14)
                borderOpacity: 0.28
            }
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 8
                Rectangle {
                    width: 7; height: 7; radius: 3.5; color: root.accent; anchors.verticalCenter: parent.verticalCenter
                    SoftShadow { z: -1; cornerRadius: 3.5; strength: 0.9; blur: 5; offsetY: 0 }
                }
                Text {
                    objectName: "statusLine"
                    width: Math.min(implicitWidth, root.contentWidth - 32 - 15)
                    elide: Text.ElideRight
                    text: root.shield.statusLine
                    color: Qt.rgba(1, 1, 1, 0.92)
                    font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true
                }
            }
        }

        // House and streak
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Item {
                width: 190; height: 190
                anchors.horizontalCenter: parent.horizontalCenter
                // The accent glow, radial from 10 to 96 points and blurred by
                // 12: the blur's soft shoulders are folded into the stops, so
                // it is drawn once without an effect pass.
                ShieldGlow {
                    anchors.centerIn: parent
                    width: 220; height: 220
                    radius: 108
                    focalRadius: 4
                    stops: [
                        { position: 0.0, color: Theme.alpha(Theme.accent, 0.36) },
                        { position: 0.06, color: Theme.alpha(Theme.accent, 0.35) },
                        { position: 0.47, color: Theme.alpha(Theme.accent, 0.18) },
                        { position: 0.83, color: Theme.alpha(Theme.accent, 0.045) },
                        { position: 0.9, color: Theme.alpha(Theme.accent, 0.015) },
                        { position: 1.0, color: "transparent" }
                    ]
                }
                // In the winter season the cabin's warm light and smoke.
                HolidayCabinGlow {
                    objectName: "cabinGlow"
                    drawnAsOnePicture: true
                    anchors.centerIn: parent
                    width: 176; height: 176
                }
                ImageShadow {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 8
                    width: 168 + 2 * margin; height: width
                    source: Theme.image(root.shield.houseImage)
                    color: Qt.rgba(0, 0, 0, 0.45)
                    blur: 18
                    smooth: false
                }
                // Drawn at the screen's own pixel size: a frame of the cabin
                // glow behind it then copies the house (and its shadow)
                // straight instead of scaling or sampling it again.
                Image {
                    anchors.centerIn: parent
                    width: 168; height: 168
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    source: Theme.image(root.shield.houseImage)
                    sourceSize: Qt.size(168 * Screen.devicePixelRatio, 168 * Screen.devicePixelRatio)
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.shield.daysText
                color: Theme.alpha(Theme.accent, 0.92)
                font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true
            }
        }

        // Card
        Item {
            objectName: "card"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.contentWidth
            height: card.implicitHeight + 52
            GlassSurface {
                anchors.fill: parent
                radius: 28
                tint: Theme.alpha(Theme.hex("14193A"), 0.52)
                borderOpacity: 0.22
            }
            Column {
                id: card
                anchors.centerIn: parent
                width: parent.width - 52
                spacing: 18
                Item {
                    width: 62; height: 62
                    anchors.horizontalCenter: parent.horizontalCenter
                    // The app's own icon, already greyed and rounded by the shield object.
                    Image {
                        id: appIcon
                        objectName: "appIcon"
                        anchors.fill: parent
                        visible: root.shield.appIconSource.length > 0
                        source: root.shield.appIconSource
                        cache: false
                        smooth: true; mipmap: true
                        fillMode: Image.PreserveAspectFit
                        opacity: 0.72
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: appIcon.visible
                        radius: 14
                        color: "transparent"
                        border.color: Qt.rgba(1, 1, 1, 0.18)
                        border.width: 1
                    }
                    Image {
                        objectName: "appIconPlaceholder"
                        anchors.centerIn: parent
                        visible: !appIcon.visible
                        width: 58; height: 58
                        opacity: 0.75
                        fillMode: Image.PreserveAspectFit
                        source: Theme.image("ScreenApps3D")
                        sourceSize: Qt.size(116, 116)
                    }
                    ImageShadow {
                        x: parent.width - 19 - margin; y: parent.height - 19 - margin
                        width: 26 + 2 * margin; height: width
                        source: Theme.image("ScreenLock3D")
                        color: Qt.rgba(0, 0, 0, 0.5)
                        blur: 5
                    }
                    Image {
                        x: parent.width - 19; y: parent.height - 19
                        width: 26; height: 26
                        source: Theme.image("ScreenLock3D")
                        sourceSize: Qt.size(52, 52)
                    }
                }
                Column {
                    width: parent.width
                    spacing: 6
                    Text {
                        objectName: "title"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.shield.titleText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily; font.pixelSize: 26; font.weight: Font.Black
                    }
                    Text {
                        objectName: "detail"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.shield.detailText
                        color: Qt.rgba(1, 1, 1, 0.58)
                        font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.Medium
                    }
                }
                Rectangle {
                    visible: root.shield.personalWhy.length > 0
                    width: parent.width
                    height: whyRow.implicitHeight + 26
                    radius: 16
                    color: Qt.rgba(1, 1, 1, 0.05)
                    border.color: Theme.alpha(Theme.accent, 0.24)
                    Row {
                        id: whyRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        spacing: 12
                        Image {
                            width: 30; height: 30
                            source: Theme.image("CommitmentPaper3D")
                            sourceSize: Qt.size(60, 60)
                        }
                        Column {
                            spacing: 2
                            width: card.width - 32 - 42
                            Text {
                                text: "REMEMBER YOUR WHY"
                                color: Theme.alpha(Theme.accent, 0.88)
                                font.family: Theme.fontFamily; font.pixelSize: 10; font.bold: true; font.letterSpacing: 1.5
                            }
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: "\u201C" + root.shield.personalWhy + "\u201D"
                                color: Qt.rgba(1, 1, 1, 0.94)
                                font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold; font.italic: true
                            }
                        }
                    }
                }
            }
        }

        // Footer
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            topPadding: 4
            Rectangle {
                id: closeButton
                objectName: "closeButton"
                // Grows with a long name up to the screen's width; beyond
                // that the name gives way in its middle.
                readonly property real padding: 28
                width: Math.max(0, Math.min(Math.max(320, closeMetrics.advanceWidth + 2 * padding), root.width - 48))
                height: 50; radius: 25
                anchors.horizontalCenter: parent.horizontalCenter
                color: root.accent
                SoftShadow { z: -1; cornerRadius: 25; color: root.accent; strength: 0.38; blur: 18; offsetY: 6 }
                TextMetrics {
                    id: closeMetrics
                    font: closeLabel.font
                    text: root.shield.closeButtonText
                }
                Text {
                    id: closeLabel
                    objectName: "closeLabel"
                    anchors.centerIn: parent
                    text: root.shield.closeButtonTextFitting(root.shield.appName, font, closeButton.width - 2 * closeButton.padding)
                    color: Theme.navy
                    font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.shield.close()
                }
                // A Tab stop that Space closes (Return closes the shield from
                // anywhere), and a button a screen reader can press.
                activeFocusOnTab: true
                Keys.onSpacePressed: root.shield.close()
                Accessible.role: Accessible.Button
                Accessible.name: root.shield.closeButtonText
                Accessible.focusable: true
                Accessible.onPressAction: root.shield.close()
                FocusRing { control: closeButton; cornerRadius: closeButton.radius }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "PROTECTED BY QUORVANEL"
                color: Qt.rgba(1, 1, 1, 0.3)
                font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.DemiBold; font.letterSpacing: 2.6
            }
        }
    }

    // The entrance runs once the window draws, so none of its frames is
    // spent on a window that is not on screen yet.
    readonly property int introDuration: Theme.reduceMotion ? 200 : 420
    property bool introSettled: false
    Connections {
        target: root.Window.window
        enabled: !root.showContent
        function onFrameSwapped() { root.showContent = true }
    }
    onShowContentChanged: settle.start()
    // A window that never reports a drawn frame still shows its content.
    Timer {
        interval: 1000
        running: !root.showContent
        onTriggered: root.showContent = true
    }
    // Ends the entrance by the event loop's clock, not the animation's: should
    // the animation stall (a renderer that stops ticking for a window it
    // thinks hidden), its last frame does not stay on screen; the final look
    // is set and drawn anew.
    Timer {
        id: settle
        interval: root.introDuration + 80
        onTriggered: {
            root.introSettled = true
            content.opacity = Qt.binding(() => root.showContent ? 1 : 0)
            content.scale = Qt.binding(() => root.showContent ? 1 : 0.97)
            if (root.Window.window)
                root.Window.window.update()
        }
    }
}
