import QtQuick
import QtQuick.Controls
import Quorvanel.Style

// A trigger that opens a list of options ({id, label, isLocked}) below it;
// choosing one closes the list and reports the id. Locked rows show a lock
// and still report, so the rules can say why.
Item {
    id: root
    property var options: []
    property int selectedId: -1
    property string topActionTitle: ""
    property real rowHeight: 35
    property real popoverWidth: 224
    property alias isOpen: popup.visible
    default property alias trigger: holder.data
    signal chosen(int id)
    signal topAction()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item { id: holder; anchors.fill: parent }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: popup.open()
    }
    function open() { popup.open() }

    Popup {
        id: popup
        objectName: "pickerPopup"
        y: root.height + 6
        // Under the trigger, which ends at the picker's right edge; kept
        // inside the window. With the keyboard focus, Escape closes the list
        // and nothing beneath it.
        x: root.width - root.popoverWidth
        margins: 8
        focus: true
        width: root.popoverWidth
        height: Math.min(292, list.contentHeight + 12)
        padding: 6
        background: Rectangle {
            radius: 16
            color: Theme.alpha(Theme.hex("161B3D"), 0.97)
            border.color: Theme.alpha("white", 0.14)
        }
        onOpened: {
            for (let i = 0; i < root.options.length; ++i)
                if (root.options[i].id === root.selectedId)
                    list.positionViewAtIndex(i + (root.topActionTitle !== "" ? 1 : 0), ListView.Contain)
        }
        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: (root.topActionTitle !== "" ? [{ id: -1000, label: root.topActionTitle, isLocked: false, top: true }] : []).concat(root.options)
            delegate: Rectangle {
                objectName: "option" + modelData.id
                width: list.width
                height: root.rowHeight
                radius: 10
                color: modelData.id === root.selectedId ? Theme.alpha(Theme.accent, 0.16)
                     : hover.containsMouse ? Theme.alpha("white", 0.06) : "transparent"
                FocusText {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    width: parent.width - 48
                    text: modelData.label
                    size: 13
                    weight: modelData.id === root.selectedId ? Font.Bold : Font.DemiBold
                    color: modelData.top ? Theme.accent : modelData.isLocked ? Theme.alpha("white", 0.4) : "white"
                }
                Image {
                    visible: !!modelData.isLocked
                    source: visible ? Theme.image("ScreenLock3D") : ""
                    width: 14; height: 14
                    sourceSize: Qt.size(28, 28)
                    anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                FocusText {
                    visible: modelData.id === root.selectedId && !modelData.isLocked
                    text: "✓"
                    color: Theme.accent
                    weight: Font.Bold
                    anchors.right: parent.right; anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        popup.close()
                        if (modelData.top) root.topAction()
                        else root.chosen(modelData.id)
                    }
                }
            }
        }
    }
}
