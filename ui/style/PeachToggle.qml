import QtQuick
import Quorvanel.Style

// The standard on/off switch of a settings row: it takes 54 × 34 of layout
// while its glass canvas overhangs by 8 points at each side and 5 above and
// below, so the lifted thumb's halo may spill over.
Item {
    id: root

    property bool checked: false
    // What the switch turns on or off, read by assistive technology.
    property string text
    signal toggled(bool value)

    implicitWidth: 54
    implicitHeight: 34

    GlassToggle {
        id: glass
        objectName: root.objectName === "" ? "" : root.objectName + ".glass"
        anchors.centerIn: parent
        checked: root.checked
        enabled: root.enabled
        text: root.text
        onRequested: (value) => root.toggled(value)
    }
}
