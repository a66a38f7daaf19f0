import QtQuick
import Quorvanel.Style

// The glass controls in their states: the switch off, on and disabled, the
// segmented bar with its lens on each segment, the option list with a hovered
// and a locked row, and the picker popover open.
Rectangle {
    id: sheet
    color: Theme.navy

    Text {
        x: 40; y: 28
        text: "Glass controls"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 28
        font.weight: Font.Black
    }

    Column {
        x: 40; y: 90
        spacing: 26
        Row {
            spacing: 30
            PeachToggle { objectName: "toggleOff"; text: "Off"; checked: false }
            PeachToggle { objectName: "toggleOn"; text: "On"; checked: true }
            PeachToggle { objectName: "toggleDisabled"; text: "Disabled"; checked: true; enabled: false }
        }
        SegmentedGlassBar {
            objectName: "bar0"
            width: 420; height: 42
            items: ["Home", "Progress", "Settings"]
            selectedIndex: 0
        }
        SegmentedGlassBar {
            objectName: "bar1"
            width: 420; height: 42
            items: ["Home", "Progress", "Settings"]
            selectedIndex: 1
        }
        SegmentedGlassBar {
            objectName: "bar2"
            width: 420; height: 42
            items: ["Home", "Progress", "Settings"]
            selectedIndex: 2
        }
    }

    GlassOptionList {
        id: list
        objectName: "list"
        x: 560; y: 90
        width: 260
        height: 5 * 34 + 12
        selectedId: 2
        options: [{ id: 1, label: "Off", isLocked: false },
                  { id: 2, label: "15 minutes", isLocked: false },
                  { id: 3, label: "30 minutes", isLocked: false },
                  { id: 4, label: "1 hour", isLocked: true },
                  { id: 5, label: "Until midnight", isLocked: true }]
    }

    GlassPickerPopover {
        id: picker
        objectName: "picker"
        x: 860; y: 90; width: 180; height: 36
        popoverWidth: 200
        rowHeight: 30
        selectedId: 3
        topActionTitle: "Edit schedules"
        topAction: function() {}
        options: [{ id: 1, label: "Every day", isLocked: false },
                  { id: 2, label: "Weekdays", isLocked: false },
                  { id: 3, label: "Weekends", isLocked: false },
                  { id: 4, label: "Custom", isLocked: true }]
        trigger: Rectangle {
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.08)
            border.color: Qt.rgba(1, 1, 1, 0.16)
            Row {
                anchors.centerIn: parent
                spacing: 6
                Text {
                    text: "Weekends"
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
                Symbol { name: "chevron-down"; size: 10; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
}
