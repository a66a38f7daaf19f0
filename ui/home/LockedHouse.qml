import QtQuick
import Quorvanel.Style

// A house picture that can be drawn locked: blurred, greyed and dimmed
// through our own shader (Qt 6.4 has no effect item for this).
Item {
    id: root
    property string source
    property bool locked: false
    property real blur: 0
    property real grey: 0
    property real dim: 1
    property real radius: 0

    Image {
        id: picture
        anchors.fill: parent
        source: root.source.length > 0 ? Theme.image(root.source) : ""
        sourceSize: Qt.size(Math.max(1, root.width) * 2, Math.max(1, root.height) * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        visible: false
        layer.enabled: true
    }
    ShaderEffect {
        objectName: "lockedHouseEffect"
        anchors.fill: parent
        property variant source: picture
        property size texel: Qt.size(1 / Math.max(1, picture.width * 2), 1 / Math.max(1, picture.height * 2))
        property real radius: root.locked ? root.blur * 2 : 0
        property real grey: root.locked ? root.grey : 0
        property real dim: root.locked ? root.dim : 1
        fragmentShader: "shaders/lockedhouse.frag.qsb"
    }
}
