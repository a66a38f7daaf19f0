import QtQuick
import QtQuick.Templates as T
import Quorvanel.Style

// A segmented control whose selection is a drop of liquid glass over a strip
// of labels. The bar fills the size its caller gives it; the glass reaches
// 10 points beyond it at the sides and 8 above and below for the lifted lens
// and its shadow. `selected` fires on every release over a segment, the
// selected one included; the caller sets `selectedIndex`.
Item {
    id: root

    property var items: []
    property int selectedIndex: 0
    property bool reduceMotion: Theme.reduceMotion
    // A label per item: a component with the properties `modelData` and
    // `highlighted` (the segment under the lens).
    property Component label: defaultLabel
    // What assistive technology reads for each segment; the items themselves
    // when they are words.
    property var names: items
    signal selected(int index)

    readonly property alias model: lens
    readonly property int count: items ? items.length : 0
    readonly property bool glassDrawn: GraphicsInfo.api !== GraphicsInfo.Software && shader.status !== ShaderEffect.Error
    onGlassDrawnChanged: if (!glassDrawn)
        GlassRenderer.noteFlatLook("segmented bar", shader.status === ShaderEffect.Error ? shader.log : "software rendering has no shaders")

    implicitHeight: 42
    implicitWidth: 320
    Accessible.role: Accessible.PageTabList

    function configure() { lens.configure(count, selectedIndex, width, height, reduceMotion) }
    onCountChanged: configure()
    onSelectedIndexChanged: configure()
    onWidthChanged: configure()
    onHeightChanged: configure()
    onReduceMotionChanged: configure()
    Component.onCompleted: configure()

    GlassSegmentModel {
        id: lens
        onCommitIndex: (index) => { if (index >= 0 && index < root.count) root.selected(index) }
    }

    Component {
        id: defaultLabel
        KitText {
            property var modelData
            property bool highlighted
            text: modelData === undefined ? "" : modelData
            size: Theme.fontBody
            weight: highlighted ? Font.Bold : Font.Normal
            color: highlighted ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.62)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // The segment's tab reads the same words.
            Accessible.ignored: true
        }
    }

    Item {
        id: canvas
        x: -lens.bleedX
        y: -lens.bleedY
        width: root.width + 2 * lens.bleedX
        height: root.height + 2 * lens.bleedY

        Item {
            id: strip
            anchors.fill: parent

            // The back layer: a deep-blue capsule under a rim that is
            // brightest at the top left.
            Rectangle {
                x: lens.bleedX; y: lens.bleedY
                width: root.width; height: root.height
                radius: height / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.alpha(Theme.hex("181E42"), 0.82) }
                    GradientStop { position: 1; color: Theme.alpha(Theme.hex("10142D"), 0.88) }
                }
                GradientRim {
                    anchors.fill: parent
                    radius: height / 2
                    thickness: 1.1
                    startColor: Theme.alpha(Theme.textOnSky, 0.24)
                    middleColor: Theme.alpha(Theme.textOnSky, 0.07)
                    endColor: Theme.alpha(Theme.textOnSky, 0.15)
                }
            }
            Row {
                x: lens.bleedX + 4; y: lens.bleedY + 4
                height: root.height - 8
                Repeater {
                    model: root.items
                    delegate: Item {
                        id: cell
                        required property var modelData
                        required property int index
                        width: lens.segmentWidth
                        height: root.height - 8
                        Loader {
                            anchors.fill: parent
                            sourceComponent: root.label
                            onLoaded: {
                                item.modelData = Qt.binding(() => cell.modelData)
                                item.highlighted = Qt.binding(() => cell.index === lens.hoveredIndex)
                            }
                        }
                    }
                }
            }
        }

        // Only for the glass: a source kept by the software renderer would
        // draw the strip again on every frame of the window.
        ShaderEffectSource {
            id: labels
            sourceItem: root.glassDrawn ? strip : null
            hideSource: root.glassDrawn && lens.lensShown
            visible: false
        }

        ShaderEffect {
            id: shader
            anchors.fill: parent
            visible: root.glassDrawn && lens.lensShown && GlassRenderer.canDraw(width, height)
            property variant labels: labels
            property size viewSize: Qt.size(width, height)
            property point lensCenter: Qt.point(lens.lensX, lens.lensY)
            property size lensHalfSize: Qt.size(lens.lensHalfWidth, lens.lensHalfHeight)
            property real elevation: lens.elevation
            property real velocitySkew: lens.skew
            fragmentShader: "shaders/glasslens.frag.qsb"
        }

        // The flat look: a plain frosted pill over the labels.
        Rectangle {
            visible: !root.glassDrawn && lens.lensShown
            x: lens.lensX - width / 2
            y: lens.lensY - height / 2
            width: lens.lensHalfWidth * 2
            height: lens.lensHalfHeight * 2
            radius: height / 2
            color: Theme.alpha(Theme.textOnSky, 0.10 + 0.06 * lens.elevation)
            border.width: 1
            border.color: Theme.alpha(Theme.peach, 0.45)
        }
    }

    // One template tab per segment, over the glass but under the pointer
    // area: they carry the Tab stop, the arrows, the role and the action,
    // while the pointer keeps dragging the lens.
    Row {
        id: tabs
        x: 4; y: 4
        z: 1
        Repeater {
            id: tabsRepeater
            model: root.count
            delegate: T.TabButton {
                id: tab
                required property int index
                objectName: root.objectName === "" ? "" : root.objectName + ".tab" + index
                width: lens.segmentWidth
                height: root.height - 8
                checkable: false
                checked: index === root.selectedIndex
                text: root.names && root.names[index] !== undefined ? String(root.names[index]) : ""
                // One Tab stop for the bar: the selected segment (or the one
                // the keyboard is on); the arrows move between segments.
                focusPolicy: checked || activeFocus || root.selectedIndex < 0 ? Qt.StrongFocus : Qt.ClickFocus
                // Read again once the template has stated its own.
                property bool completed: false
                Component.onCompleted: completed = true
                Accessible.name: text
                Accessible.checkable: completed
                Accessible.checked: checked
                Accessible.selectable: true
                Accessible.selected: checked
                onClicked: root.selected(index)
                Accessible.onPressAction: if (enabled) clicked()
                Accessible.onToggleAction: if (enabled) clicked()
                function step(by) {
                    const next = Math.max(0, Math.min(root.count - 1, index + by))
                    if (next === index)
                        return
                    root.selected(next)
                    const other = tabsRepeater.itemAt(next)
                    if (other)
                        other.forceActiveFocus(Qt.TabFocusReason)
                }
                Keys.onLeftPressed: step(-1)
                Keys.onRightPressed: step(1)
                Keys.onReturnPressed: root.selected(index)
                Keys.onEnterPressed: root.selected(index)
                FocusRing { control: tab; cornerRadius: height / 2 }
            }
        }
    }

    MouseArea {
        x: canvas.x; y: canvas.y
        width: canvas.width; height: canvas.height
        z: 2
        preventStealing: true
        onPressed: (mouse) => lens.press(mouse.x)
        onPositionChanged: (mouse) => lens.drag(mouse.x)
        onReleased: (mouse) => lens.release(mouse.x)
    }
}
