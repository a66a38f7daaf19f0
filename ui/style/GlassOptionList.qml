import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// The vertical list of an option picker with a lens of liquid glass over the
// selected row. `options` are { id, label, isLocked }; a locked option shows
// dimmed with a lock and is still reported through `selected`, its owner
// decides. Rows start 6 points from the top: n rows need n × rowHeight + 12.
Item {
    id: root

    property var options: []
    property int selectedId: -1
    property real rowHeight: 34
    property bool reduceMotion: Theme.reduceMotion
    signal selected(var option)
    // Whether the last pick came from a key, so whoever gave the list the
    // keyboard can take it back with a ring.
    property bool pickedByKeyboard: false

    readonly property alias model: lens
    // Gives the keyboard to the selected row (the popover does on opening);
    // its ring shows only for a reason that came from the keyboard.
    function focusSelected(reason) {
        const row = rowRepeater.itemAt(selectedIndex)
        if (!row)
            return
        // A row that kept the keys from the last opening takes them anew,
        // with this opening's reason.
        if (row.activeFocus)
            row.focus = false
        row.forceActiveFocus(reason === undefined ? Qt.TabFocusReason : reason)
    }
    readonly property int count: options ? options.length : 0
    readonly property int selectedIndex: {
        for (let i = 0; i < count; ++i)
            if (options[i].id === selectedId)
                return i
        return 0
    }
    readonly property bool glassDrawn: GraphicsInfo.api !== GraphicsInfo.Software && shader.status !== ShaderEffect.Error
    onGlassDrawnChanged: if (!glassDrawn)
        GlassRenderer.noteFlatLook("option list", shader.status === ShaderEffect.Error ? shader.log : "software rendering has no shaders")

    implicitWidth: 240
    implicitHeight: Math.max(count, 1) * rowHeight + 12
    Accessible.role: Accessible.List

    function configure() { lens.configure(count, selectedIndex, rowHeight, reduceMotion) }
    onCountChanged: configure()
    onSelectedIndexChanged: configure()
    onRowHeightChanged: configure()
    onReduceMotionChanged: configure()
    Component.onCompleted: configure()

    GlassListModel {
        id: lens
        width: root.width
        onCommitIndex: (index) => { if (index >= 0 && index < root.count) root.selected(root.options[index]) }
    }

    Item {
        id: rows
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusDialog
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.midnight }
                GradientStop { position: 1; color: Theme.hex("0E1229") }
            }
        }
        Column {
            y: 6
            width: parent.width
            Repeater {
                id: rowRepeater
                model: root.options
                // A template button per row: the pointer goes to the lens
                // above, the keyboard and assistive technology come here.
                delegate: T.AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool isSelected: modelData.id === root.selectedId
                    objectName: "option" + index
                    width: rows.width
                    height: root.rowHeight
                    padding: 0
                    text: modelData.label
                    // The template restates its own role when assistive
                    // technology first asks; this one is put back.
                    Accessible.role: Accessible.ListItem
                    Accessible.onRoleChanged: if (Accessible.role !== Accessible.ListItem) Accessible.role = Accessible.ListItem
                    Accessible.name: modelData.isLocked ? text + ", locked" : text
                    Accessible.selectable: true
                    Accessible.selected: isSelected
                    onClicked: root.selected(modelData)
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: { root.pickedByKeyboard = true; clicked() }
                    Keys.onEnterPressed: { root.pickedByKeyboard = true; clicked() }
                    Keys.onSpacePressed: (event) => { root.pickedByKeyboard = true; event.accepted = false }
                    Keys.onUpPressed: { const r = rowRepeater.itemAt(index - 1); if (r) r.forceActiveFocus(Qt.TabFocusReason) }
                    Keys.onDownPressed: { const r = rowRepeater.itemAt(index + 1); if (r) r.forceActiveFocus(Qt.TabFocusReason) }
                    FocusRing { control: row; anchors.margins: 2; cornerRadius: height / 2 - 2 }

                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 9
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6; height: 6; radius: width / 2
                            color: row.isSelected ? Theme.accent : Theme.alpha(Theme.textOnSky, 0.14)
                        }
                        KitText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 6 - 9 - 9 - trailing.width
                            elide: Text.ElideRight
                            text: row.modelData.label
                            size: Theme.fontBody
                            weight: row.isSelected ? Font.Bold : Font.DemiBold
                            color: row.modelData.isLocked ? Theme.textOnSkyMuted
                                 : row.isSelected ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.84)
                        }
                        Item {
                            id: trailing
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.modelData.isLocked ? 16 : activeText.implicitWidth
                            height: 16
                            Image {
                                objectName: "lock"
                                anchors.fill: parent
                                visible: row.modelData.isLocked === true
                                source: visible ? Theme.image("ScreenLock3D") : ""
                                sourceSize: Qt.size(32, 32)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                            }
                            KitText {
                                id: activeText
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !row.modelData.isLocked && row.isSelected
                                text: "Active"
                                size: Theme.fontMicro
                                weight: Font.Bold
                                color: Theme.accent
                            }
                        }
                    }
                    Rectangle {
                        visible: row.index < root.count - 1
                        anchors.bottom: parent.bottom
                        x: 14
                        width: parent.width - 28
                        height: 1
                        color: Theme.glassFill
                    }
                }
            }
        }
    }

    // Only for the glass: a source kept by the software renderer would draw
    // the rows again on every frame of the window.
    ShaderEffectSource {
        id: texture
        sourceItem: root.glassDrawn ? rows : null
        hideSource: root.glassDrawn
        visible: false
    }

    ShaderEffect {
        id: shader
        anchors.fill: parent
        visible: root.glassDrawn && GlassRenderer.canDraw(width, height)
        property variant labels: texture
        property size viewSize: Qt.size(width, height)
        property point lensCenter: Qt.point(width / 2, lens.lensY)
        property size lensHalfSize: Qt.size(lens.lensHalfWidth, lens.lensHalfHeight)
        property real elevation: lens.elevation
        property real velocitySkew: 0
        fragmentShader: "shaders/glasslens.frag.qsb"
    }

    Rectangle {
        visible: !root.glassDrawn
        x: root.width / 2 - lens.lensHalfWidth
        y: lens.lensY - lens.lensHalfHeight
        width: lens.lensHalfWidth * 2
        height: lens.lensHalfHeight * 2
        radius: height / 2
        color: Theme.alpha(Theme.textOnSky, 0.08 + 0.06 * lens.elevation)
        border.width: 1
        border.color: Theme.alpha(Theme.peach, 0.4)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onEntered: lens.hoverEnter(mouseY)
        onExited: lens.hoverExit()
        onPressed: (mouse) => lens.press(mouse.y)
        onPositionChanged: (mouse) => { if (pressed) lens.drag(mouse.y); else lens.hoverMove(mouse.y) }
        onReleased: (mouse) => lens.release(mouse.y)
    }
}
