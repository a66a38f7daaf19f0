import QtQuick
import Quorvanel.Style

// The glass capsule that opens a picker: an optional lock, the label, ⇅.
Item {
    id: root
    property string label
    property bool locked: false
    property color labelColor: Theme.alpha("white", 0.88)
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    width: implicitWidth
    height: implicitHeight
    GlassSurface { anchors.fill: parent; radius: height / 2; tint: Theme.alpha(Theme.hex("1B224C"), 0.55); borderOpacity: 0.18 }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Image { visible: root.locked; source: visible ? Theme.image("ScreenLock3D") : ""; width: 15; height: 15; sourceSize: Qt.size(30, 30); anchors.verticalCenter: parent.verticalCenter }
        FocusText { text: root.label; weight: Font.DemiBold; color: root.labelColor; anchors.verticalCenter: parent.verticalCenter }
        FocusText { text: "⇅"; size: 11; color: Theme.alpha("white", 0.45); anchors.verticalCenter: parent.verticalCenter }
    }
}
