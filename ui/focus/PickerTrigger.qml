import QtQuick
import Quorvanel.Style

// The glass capsule that opens a picker: an optional lock, the label and the
// up-and-down chevron.
Item {
    id: root
    property string label
    property bool locked: false
    property color labelColor: Theme.alpha(Theme.textOnSky, 0.88)
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    width: implicitWidth
    height: implicitHeight
    GlassSurface { anchors.fill: parent; radius: height / 2; tint: Theme.alpha(Theme.midnightRaised, 0.55); borderOpacity: 0.18 }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Image { visible: root.locked; source: visible ? Theme.image("ScreenLock3D") : ""; width: 15; height: 15; sourceSize: Qt.size(30, 30); anchors.verticalCenter: parent.verticalCenter }
        KitText { text: root.label; weight: Font.DemiBold; color: root.labelColor; anchors.verticalCenter: parent.verticalCenter }
        Symbol { name: "chevron-up-down"; size: 11; opacity: 0.55; anchors.verticalCenter: parent.verticalCenter }
    }
}
