import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// The glass on/off switch on its 70 × 44 canvas: the track is 54 × 30 at
// (8, 7). `requested` asks the owner to store a value; the switch shows
// `checked` as the owner hands it back, so it is never checkable by itself:
// the pointer drags the thumb, Space, Enter and the accessible action ask
// for the other side.
T.Switch {
    id: root

    property bool reduceMotion: Theme.reduceMotion
    signal requested(bool value)

    checkable: false
    padding: 0
    focusPolicy: Qt.StrongFocus
    // The template states its own checkability when it completes; read
    // again just after, this one wins.
    property bool completed: false
    Accessible.name: text
    Accessible.checkable: completed
    Accessible.checked: checked
    onClicked: requested(!checked)
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.onToggleAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    width: 70
    height: 44
    implicitWidth: 70
    implicitHeight: 44

    readonly property alias model: switchModel
    readonly property bool glassDrawn: GraphicsInfo.api !== GraphicsInfo.Software && shader.status !== ShaderEffect.Error
    onGlassDrawnChanged: if (!glassDrawn)
        GlassRenderer.noteFlatLook("switch", shader.status === ShaderEffect.Error ? shader.log : "software rendering has no shaders")

    function apply() { switchModel.apply(checked, enabled, reduceMotion) }
    onCheckedChanged: apply()
    onEnabledChanged: apply()
    onReduceMotionChanged: apply()
    Component.onCompleted: {
        apply()
        completed = true
    }

    GlassToggleModel {
        id: switchModel
        onRequestSet: (value) => root.requested(value)
    }

    ShaderEffect {
        id: shader
        anchors.fill: parent
        visible: root.glassDrawn && GlassRenderer.canDraw(width, height)
        property size viewSize: Qt.size(70, 44)
        property point trackOrigin: Qt.point(8, 7)
        property size trackSize: Qt.size(54, 30)
        property point thumbCenter: Qt.point(switchModel.thumbX, 22)
        property size thumbHalfSize: Qt.size(switchModel.thumbHalfWidth, switchModel.thumbHalfHeight)
        property real onMix: switchModel.onMix
        property real elevation: switchModel.elevation
        property real enabledAlpha: switchModel.enabledAlpha
        fragmentShader: "shaders/glasstoggle.frag.qsb"
    }

    // The flat look: the same track and thumb without the glass.
    Item {
        anchors.fill: parent
        visible: !root.glassDrawn
        opacity: switchModel.enabledAlpha
        Rectangle {
            id: flatTrack
            x: 8; y: 7; width: 54; height: 30; radius: height / 2
            color: Qt.rgba(0.118 + (0.980 - 0.118) * switchModel.onMix, 0.141 + (0.768 - 0.141) * switchModel.onMix,
                           0.290 + (0.624 - 0.290) * switchModel.onMix, 1)
        }
        Rectangle {
            width: switchModel.thumbHalfWidth * 2; height: switchModel.thumbHalfHeight * 2
            radius: height / 2
            x: switchModel.thumbX - width / 2; y: 22 - height / 2
            color: Theme.textOnSky
        }
    }

    FocusRing {
        control: root
        anchors.margins: 7 - outset
        anchors.leftMargin: 8 - outset
        anchors.rightMargin: 8 - outset
        cornerRadius: flatTrack.height / 2
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => switchModel.press(mouse.x, mouse.y)
        onPositionChanged: (mouse) => switchModel.drag(mouse.x, mouse.y)
        onReleased: (mouse) => switchModel.release(mouse.x, mouse.y)
    }
}
