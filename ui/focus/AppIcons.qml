import QtQuick
import Quorvanel.Style

// The chosen apps' own icons, overlapping, then "+N" for the others. `apps`
// holds the app records ({ id, name, path }).
Item {
    id: root
    property var apps: []
    property int maxShown: 5
    property real iconSize: 22
    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight
    width: implicitWidth
    height: implicitHeight

    AppIconStack {
        id: stack
        apps: root.apps.map(app => app.id)
        maxShown: root.maxShown
        iconSize: root.iconSize
    }
}
