import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// Chooses several apps; locked ones cannot be taken away.
SheetFrame {
    id: root
    property string title
    property string subtitle
    property var initialSelection: []
    property var lockedIds: []
    property string lockedMessage
    property string saveTitle
    property var selection: initialSelection.concat(lockedIds.filter(id => initialSelection.indexOf(id) < 0))
    property string message
    signal save(var apps)
    signal cancel()
    width: 480
    height: 520
    padding: 24
    spacing: 12
    readonly property var apps: FocusScreenModel.availableApps()

    FocusText { text: root.title; size: 20; weight: Font.Bold }
    FocusText { text: root.subtitle; size: 12; color: Theme.alpha("white", 0.5); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Flickable {
        width: parent.width
        height: 520 - 48 - 140 - (root.message !== "" ? 24 : 0)
        contentHeight: list.implicitHeight
        clip: true
        Column {
            id: list
            width: parent.width
            spacing: 5
            Repeater {
                model: root.apps
                Rectangle {
                    readonly property bool selected: root.selection.indexOf(modelData.id) >= 0
                    width: list.width; height: 36; radius: 10
                    color: selected ? Theme.alpha("white", 0.08) : Theme.alpha("white", 0.02)
                    FocusText { x: 12; text: modelData.name; anchors.verticalCenter: parent.verticalCenter }
                    FocusText { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; text: root.lockedIds.indexOf(modelData.id) >= 0 ? "🔒" : parent.selected ? "✓" : "○"; color: Theme.accent }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            const id = modelData.id
                            if (parent.selected && root.lockedIds.indexOf(id) >= 0) { root.message = root.lockedMessage; return }
                            root.message = ""
                            root.selection = parent.selected ? root.selection.filter(x => x !== id) : root.selection.concat([id])
                        }
                    }
                }
            }
        }
    }
    FocusText { visible: root.message !== ""; text: root.message; color: Theme.accent; width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Row {
        width: parent.width
        spacing: 10
        Capsule { text: "Cancel"; textColor: "white"; color: Theme.alpha("white", 0.06); fontSize: 14; hPadding: 22; vPadding: 10; onClicked: root.cancel() }
        Capsule {
            text: root.saveTitle; textColor: Theme.ink; color: Theme.accent; fontSize: 14; hPadding: 22; vPadding: 10
            onClicked: root.save(root.apps.filter(a => root.selection.indexOf(a.id) >= 0))
        }
    }
}
