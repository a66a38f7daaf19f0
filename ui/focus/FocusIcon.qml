import QtQuick
import Quorvanel.Style

// One of the page's pictures by its art name; until that art exists, a
// tinted tile with a symbol of the same meaning stands in.
Item {
    id: root
    property string name
    property real size: 36
    readonly property var symbols: ({
        "PlanClock3D": "◷", "ScreenHourglass3D": "◔", "MomentBolt3D": "⚡", "PlanShield3D": "◈",
        "Adult18Crossed3D": "18", "ProtectMoon3D": "☾", "MomentSun3D": "☀", "MomentLaptop3D": "⌨",
        "ProtectLeaf3D": "❀", "PlanHand3D": "✕", "ScreenLock3D": "🔒", "ScreenApps3D": "▦"
    })
    width: size
    height: size
    Image {
        id: art
        anchors.fill: parent
        source: root.name !== "" ? Theme.image(root.name) : ""
        sourceSize: Qt.size(root.size * 2, root.size * 2)
    }
    Rectangle {
        visible: art.status === Image.Error
        anchors.fill: parent
        radius: root.size * 0.3
        color: Theme.alpha(Theme.accent, 0.16)
        border.color: Theme.alpha(Theme.accent, 0.3)
        Text {
            anchors.centerIn: parent
            text: root.symbols[root.name] || "•"
            color: Theme.accent
            font.pixelSize: root.size * 0.5
            font.bold: true
        }
    }
}
