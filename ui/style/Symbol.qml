import QtQuick
import Quorvanel.Style

// One of the kit's line symbols (assets/images/symbol-*.svg): white and
// dimmed by opacity on the sky, or drawn in `color` on a light fill.
// Decoration: the control that holds it carries the name.
Image {
    property string name
    property real size: 12
    property color color: "white"
    width: size
    height: size
    source: name === "" ? ""
          : Qt.colorEqual(color, "white") ? Theme.image("symbol-" + name)
          : Theme.symbol(name, color)
    sourceSize: Qt.size(size * 2, size * 2)
    smooth: true
    Accessible.ignored: true
}
