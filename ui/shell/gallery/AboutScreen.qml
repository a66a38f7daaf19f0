import QtQuick
import Quorvanel.Style
import Quorvanel.Shell

// The About window's content at the window's own size.
Rectangle {
    property QtObject shell
    width: 340
    height: 260
    color: Theme.ink
    AboutView {
        anchors.fill: parent
        shell: parent.shell
    }
}
