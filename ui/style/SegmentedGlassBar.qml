import QtQuick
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
    signal selected(int index)

    readonly property alias model: lens
    readonly property int count: items ? items.length : 0
    readonly property bool glassDrawn: GraphicsInfo.api !== GraphicsInfo.Software && shader.status !== ShaderEffect.Error
    onGlassDrawnChanged: if (!glassDrawn)
        GlassRenderer.noteFlatLook("segmented bar", shader.status === ShaderEffect.Error ? shader.log : "software rendering has no shaders")

    implicitHeight: 42
    implicitWidth: 320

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
        Text {
            property var modelData
            property bool highlighted
            text: modelData === undefined ? "" : modelData
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: highlighted
            color: highlighted ? "white" : Qt.rgba(1, 1, 1, 0.62)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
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

            Rectangle {
                x: lens.bleedX; y: lens.bleedY
                width: root.width; height: root.height
                radius: height / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.alpha(Theme.hex("181E42"), 0.82) }
                    GradientStop { position: 1; color: Theme.alpha(Theme.hex("10142D"), 0.88) }
                }
                border.width: 1.1
                border.color: Qt.rgba(1, 1, 1, 0.15)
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

        ShaderEffectSource {
            id: labels
            sourceItem: strip
            hideSource: root.glassDrawn
            visible: false
        }

        ShaderEffect {
            id: shader
            anchors.fill: parent
            visible: root.glassDrawn && GlassRenderer.canDraw(width, height)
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
            visible: !root.glassDrawn
            x: lens.lensX - width / 2
            y: lens.lensY - height / 2
            width: lens.lensHalfWidth * 2
            height: lens.lensHalfHeight * 2
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.10 + 0.06 * lens.elevation)
            border.width: 1
            border.color: Theme.alpha(Theme.peach, 0.45)
        }

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => lens.press(mouse.x)
            onPositionChanged: (mouse) => lens.drag(mouse.x)
            onReleased: (mouse) => lens.release(mouse.x)
        }
    }
}
