import QtQuick
import Quorvanel.Style

// One of the white line symbols, dimmed by opacity to the colour asked.
Image {
    property string name
    property real size: 12
    width: size
    height: size
    source: name !== "" ? Theme.image("symbol-" + name) : ""
    sourceSize: Qt.size(size * 2, size * 2)
    smooth: true
}
