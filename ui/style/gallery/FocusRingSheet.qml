import QtQuick
import Quorvanel.Style

// The keyboard focus ring on each kind of control: `focusOn` names the
// control that holds the keyboard, as after a Tab.
Rectangle {
    id: sheet
    property string focusOn: ""
    color: Theme.navy

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function focusNamed() {
        const target = find(sheet, focusOn)
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onCompleted: Qt.callLater(focusNamed)

    Text {
        x: 40; y: 28
        text: "Keyboard focus"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 28
        font.weight: Font.Black
    }

    Column {
        x: 40; y: 110
        spacing: 36
        SampleButton { objectName: "button"; label: "Start focus" }
        PeachToggle { objectName: "switch"; text: "Strict mode" }
        SegmentedGlassBar {
            objectName: "tabs"
            width: 420; height: 42
            items: ["Home", "Progress", "Settings"]
            selectedIndex: 1
        }
        Rectangle {
            width: 320; height: 44
            radius: Theme.radiusChip
            color: Theme.alpha("white", 0.06)
            KitTextField {
                objectName: "field"
                frame: parent
                anchors.fill: parent
                leftPadding: 14
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: "Name"
                text: "Deep work"
            }
        }
    }
}
