import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Quorvanel.Style

// A trigger that opens the glass option list in a popover below it. Up to
// nine options show at full height; more scroll in a window 292 high that
// opens centred on the selected row. Choosing an option, or the top action
// when there is one, closes the popover before the caller hears of it.
Item {
    id: root

    property var options: []
    property int selectedId: -1
    property string topActionTitle: ""
    // A function; the top action shows only with both it and its title.
    property var topAction: null
    property real rowHeight: 34
    property real popoverWidth: 240
    // The trigger's look; clicking it opens and closes the popover.
    property Component trigger
    property bool isOpen: false
    // What the picker chooses ("Duration"), read with the chosen option.
    property string text
    // The part of the picker the popover points at; a picker spanning a
    // whole row names its drawn trigger here.
    property Item anchorItem: root
    signal selected(int id)

    readonly property int count: options ? options.length : 0
    readonly property bool hasTopAction: topActionTitle !== "" && typeof topAction === "function"
    readonly property alias popup: popup
    readonly property string selectedLabel: {
        for (let i = 0; i < count; ++i)
            if (options[i].id === selectedId)
                return options[i].label
        return ""
    }

    implicitWidth: triggerLoader.implicitWidth
    implicitHeight: triggerLoader.implicitHeight

    function choose(option) {
        isOpen = false
        selected(option.id)
    }

    Loader {
        id: triggerLoader
        anchors.fill: parent
        sourceComponent: root.trigger
    }
    T.AbstractButton {
        id: opener
        objectName: "pickerTrigger"
        anchors.fill: parent
        padding: 0
        focusPolicy: Qt.StrongFocus
        text: root.text
        // The template restates its own role when assistive technology
        // first asks; this one is put back.
        Accessible.role: Accessible.ComboBox
        Accessible.onRoleChanged: if (Accessible.role !== Accessible.ComboBox) Accessible.role = Accessible.ComboBox
        // What it chooses and what is chosen ("Daily limit, 1 hour").
        Accessible.name: root.text === "" ? root.selectedLabel
                       : root.selectedLabel === "" ? root.text : root.text + ", " + root.selectedLabel
        onClicked: root.isOpen = !root.isOpen
        // Whether the key that opens the list came from the keyboard, for a
        // trigger that already had the keys from an earlier click.
        property bool keyboardPress: false
        Keys.onPressed: (event) => { keyboardPress = true; event.accepted = false }
        onActiveFocusChanged: keyboardPress = false
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onDownPressed: root.isOpen = true
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        FocusRing { control: opener; cornerRadius: height / 2 }
    }

    Popup {
        id: popup
        objectName: "pickerPopover"
        visible: root.isOpen
        padding: 4
        // Placed each time it opens, from where the anchor is then (the page
        // may have scrolled or been laid out since): centred under the anchor
        // within the window, and above it when only there is room.
        property bool above: false
        property real arrowX: width / 2
        function place() {
            const anchor = root.anchorItem ? root.anchorItem : root
            const win = root.Window.window
            const origin = root.mapToItem(null, 0, 0)
            const target = anchor.mapToItem(null, 0, 0)
            const windowWidth = win ? win.width : 10000
            const windowHeight = win ? win.height : 10000
            const left = GlassPickerLayout.popoverX(target.x, anchor.width, width, windowWidth)
            const room = windowHeight - (target.y + anchor.height + 8) - 8
            above = room < implicitHeight && target.y - 16 > room
            x = left - origin.x
            y = (above ? target.y - 8 - implicitHeight : target.y + anchor.height + 8) - origin.y
            arrowX = target.x + anchor.width / 2 - left
        }
        onAboutToShow: {
            focusReason = opener.visualFocus || opener.keyboardPress ? Qt.TabFocusReason : Qt.PopupFocusReason
            opener.keyboardPress = false
            list.pickedByKeyboard = false
            place()
        }
        y: root.height + 8
        width: root.popoverWidth + 2 * padding
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Read as the list of what the trigger chooses ("From").
        Accessible.name: root.text

        background: Rectangle {
            color: Theme.ink
            radius: Theme.radiusButton
            border.width: 1
            border.color: Theme.glassFillRaised
            // The arrow points at the trigger's bottom edge.
            Rectangle {
                width: 12; height: 12
                rotation: 45
                color: parent.color
                x: popup.arrowX - width / 2
                y: popup.above ? parent.height - 6 : -6
            }
        }

        contentItem: Column {
            spacing: 6

            KitButton {
                objectName: "pickerTopAction"
                visible: root.hasTopAction
                width: parent.width - 16
                x: 8
                height: visible ? actionText.implicitHeight + 16 : 0
                focusRadius: height / 2
                text: root.topActionTitle
                onClicked: {
                    root.isOpen = false
                    root.topAction()
                }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.alpha(Theme.accent, 0.12)
                }
                KitText {
                    id: actionText
                    anchors.centerIn: parent
                    text: root.topActionTitle
                    size: Theme.fontFootnote
                    weight: Font.Bold
                    color: Theme.accent
                    Accessible.ignored: true
                }
            }

            Flickable {
                id: scroller
                objectName: "pickerScroller"
                width: root.popoverWidth
                height: GlassPickerLayout.viewportHeight(root.count, root.rowHeight)
                contentWidth: width
                contentHeight: list.height
                interactive: GlassPickerLayout.scrolls(root.count)
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                GlassOptionList {
                    id: list
                    objectName: "pickerList"
                    width: root.popoverWidth
                    height: GlassPickerLayout.listHeight(root.count, root.rowHeight)
                    options: root.options
                    selectedId: root.selectedId
                    rowHeight: root.rowHeight
                    onSelected: (option) => root.choose(option)
                }
            }
        }

        // Opened from the keyboard, the selected row shows its ring; opened
        // with the pointer it takes the keys all the same, but only the lens
        // marks it. Closing gives the keyboard back to the trigger the same way.
        property int focusReason: Qt.PopupFocusReason
        onOpened: {
            scroller.contentY = GlassPickerLayout.scrollOffset(root.count, list.selectedIndex, root.rowHeight)
            list.focusSelected(focusReason)
        }
        onClosed: {
            root.isOpen = false
            // A pick made with a key rings the trigger even when the list
            // was opened with the pointer.
            opener.forceActiveFocus(list.pickedByKeyboard ? Qt.TabFocusReason : focusReason)
        }
    }
}
