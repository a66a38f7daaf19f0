import QtQuick
import QtTest
import Quorvanel.Style

Item {
    id: scene
    width: 800
    height: 600
    visible: true

    PeachToggle {
        id: toggle
        x: 40; y: 40
        checked: false
        onToggled: (value) => checked = value
    }
    PeachToggle {
        id: lockedToggle
        x: 40; y: 100
        enabled: false
        onToggled: (value) => checked = value
    }
    SegmentedGlassBar {
        id: bar
        objectName: "bar"
        x: 40; y: 180; width: 308; height: 42
        items: ["Home", "Progress", "Settings"]
        onSelected: (index) => { selectedIndex = index; picks.push(index) }
        property var picks: []
    }
    GlassOptionList {
        id: list
        x: 40; y: 260; width: 240
        height: 3 * 34 + 12
        options: [{ id: 1, label: "Off", isLocked: false },
                  { id: 2, label: "5 minutes", isLocked: false },
                  { id: 3, label: "1 hour", isLocked: true }]
        selectedId: 2
        property var reported: []
        onSelected: (option) => reported.push(option)
    }
    GlassPickerPopover {
        id: picker
        x: 400; y: 40; width: 120; height: 30
        trigger: Rectangle { color: "grey" }
        rowHeight: 30
        property var picks: []
        onSelected: (id) => { selectedId = id; picks.push(id) }
    }

    Rectangle {
        id: fieldFrame
        x: 400; y: 500; width: 200; height: 40
        radius: 10
        border.width: 2
        border.color: "red"
        clip: true
        KitTextField { id: framedField; x: 12; width: 176; anchors.verticalCenter: parent.verticalCenter; frame: fieldFrame; placeholderText: "Framed" }
    }
    KitButton {
        id: opener
        x: 600; y: 300; width: 80; height: 30
        text: "Open"
        onClicked: layer.shown = true
    }
    SheetLayer {
        id: layer
        onEscapePressed: shown = false
        KitButton { id: inside; width: 80; height: 30; text: "Inside" }
        KitButton { id: nestedOpener; y: 40; width: 80; height: 30; text: "More"; onClicked: nested.shown = true }
        SheetLayer {
            id: nested
            onEscapePressed: shown = false
            KitButton { id: nestedFirst; width: 80; height: 30; text: "First" }
            KitTextField { id: nestedField; y: 40; width: 80; placeholderText: "Name" }
        }
    }

    Flickable {
        id: scroller
        x: 700; y: 380; width: 90; height: 60
        contentHeight: 300
        clip: true
        KitButton { id: shallow; width: 60; height: 24; text: "Top" }
        KitButton { id: deep; y: 250; width: 60; height: 24; text: "Deep" }
    }

    // Choices made anew from their model on every toggle, as the screens'.
    Row {
        id: chips
        x: 40; y: 560
        property var days: [{ day: 1, on: false }, { day: 2, on: true }]
        Repeater {
            model: chips.days
            // In a cell of its own, which goes with it, as in a grid.
            Item {
                required property var modelData
                width: 30; height: 20
                ChoiceButton {
                    objectName: "chip" + modelData.day
                    anchors.fill: parent
                    text: "Day " + modelData.day
                    checked: modelData.on
                    onClicked: chips.days = chips.days.map(d => d.day === modelData.day ? { day: d.day, on: !d.on } : d)
                }
            }
        }
    }

    TestCase {
        name: "GlassControls"
        when: windowShown

        function glassOf(peach) { return peach.children[0] }

        function test_aChoiceMadeAnewKeepsTheKeyboard() {
            const first = chips.children[0].children[0]
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(chips.days[0].on, true)
            tryVerify(() => scene.Window.activeFocusItem && scene.Window.activeFocusItem.objectName === "chip1")
            verify(scene.Window.activeFocusItem.visualFocus)
            keyClick(Qt.Key_Space)
            compare(chips.days[0].on, false)
        }

        function test_keyboardFocusScrollsTheControlIntoView() {
            deep.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => scroller.contentY > 0)
            verify(deep.y >= scroller.contentY && deep.y + deep.height <= scroller.contentY + scroller.height)
            shallow.forceActiveFocus(Qt.TabFocusReason)
            tryCompare(scroller, "contentY", 0)
            // A click's focus moves nothing.
            deep.forceActiveFocus(Qt.MouseFocusReason)
            wait(50)
            compare(scroller.contentY, 0)
        }

        function test_tapFlipsTheToggle() {
            // Under OpenGL the shaders load; the software renderer has none.
            const glass = GraphicsInfo.api !== GraphicsInfo.Software
            compare(glassOf(toggle).glassDrawn, glass)
            compare(bar.glassDrawn, glass)
            compare(list.glassDrawn, glass)
            toggle.checked = false
            mouseClick(glassOf(toggle), 60, 22)
            tryCompare(toggle, "checked", true)
            mouseClick(glassOf(toggle), 60, 22)
            tryCompare(toggle, "checked", false)
        }

        function test_dragReleasedPastTheMiddleTurnsItOn() {
            toggle.checked = false
            const glass = glassOf(toggle)
            mousePress(glass, 24, 22)
            mouseMove(glass, 30, 22)
            mouseMove(glass, 36, 22)
            mouseRelease(glass, 36, 22)
            tryCompare(toggle, "checked", true)
            mousePress(glass, 45, 22)
            mouseMove(glass, 40, 22)
            mouseMove(glass, 34, 22)
            mouseRelease(glass, 34, 22)
            tryCompare(toggle, "checked", false)
        }

        function test_disabledToggleIgnoresPresses() {
            lockedToggle.checked = false
            mouseClick(glassOf(lockedToggle), 60, 22)
            wait(50)
            compare(lockedToggle.checked, false)
            mouseDrag(glassOf(lockedToggle), 24, 22, 30, 0)
            wait(50)
            compare(lockedToggle.checked, false)
        }

        function test_barCommitsOnTapAndClampsOnDrag() {
            bar.picks = []
            bar.selectedIndex = 0
            // Segments are 100 wide from x 4 of the bar.
            mouseClick(bar, 254, 21)
            compare(bar.picks, [2])
            compare(bar.selectedIndex, 2)
            mousePress(bar, 254, 21)
            mouseMove(bar, -200, 21)
            compare(bar.model.dragging, true)
            // The lens glides: on a loaded machine that may take seconds.
            tryVerify(() => Math.abs(bar.model.lensX - bar.model.segmentCenterX(0)) < 2, 20000)
            mouseMove(bar, 900, 21)
            tryVerify(() => Math.abs(bar.model.lensX - bar.model.segmentCenterX(2)) < 2, 20000)
            mouseRelease(bar, 900, 21)
            compare(bar.picks, [2, 2]) // the selected one is reported too
        }

        function test_listReportsLockedRows() {
            list.reported = []
            mouseMove(list, 100, 6 + 2.5 * 34)
            tryVerify(() => list.model.elevation > 0.8)
            mouseClick(list, 100, 6 + 2.5 * 34)
            compare(list.reported.length, 1)
            compare(list.reported[0].id, 3)
            compare(list.reported[0].isLocked, true)
            compare(list.selectedId, 2) // the owner decides
        }

        function test_popoverGeometry_data() {
            return [
                { tag: "empty", count: 0, height: 42, scrolls: false },
                { tag: "nine", count: 9, height: 282, scrolls: false },
                { tag: "ten", count: 10, height: 292, scrolls: true },
            ]
        }

        function test_popoverGeometry(data) {
            const options = []
            for (let i = 0; i < data.count; ++i)
                options.push({ id: 100 + i, label: "Option " + i, isLocked: false })
            picker.options = options
            picker.selectedId = data.count > 0 ? 100 + data.count - 1 : -1
            mouseClick(picker)
            tryCompare(picker.popup, "opened", true)
            const scroller = findChild(picker.popup.contentItem, "pickerScroller")
            compare(scroller.height, data.height)
            compare(scroller.interactive, data.scrolls)
            // Below its trigger.
            verify(picker.popup.y >= picker.height)
            if (data.scrolls)
                compare(scroller.contentY, 20) // the last row, as centred as the list allows
            picker.isOpen = false
            tryCompare(picker.popup, "visible", false)
        }

        function test_choosingClosesThePopoverFirst() {
            picker.options = [{ id: 7, label: "Seven", isLocked: false }, { id: 8, label: "Eight", isLocked: false }]
            picker.selectedId = 7
            picker.picks = []
            picker.isOpen = true
            tryCompare(picker.popup, "opened", true)
            const rows = findChild(picker.popup.contentItem, "pickerList")
            mouseClick(rows, 60, 6 + 1.5 * 30)
            compare(picker.picks, [8])
            compare(picker.isOpen, false)
        }

        // Without a mouse: Space and Enter ask the switch for the other
        // side, the arrows move the bar's selection and its focus together.
        function test_keyboardAsksTheSwitchAndMovesTheBar() {
            toggle.checked = false
            const glass = glassOf(toggle)
            glass.forceActiveFocus(Qt.TabFocusReason)
            verify(glass.visualFocus)
            keyClick(Qt.Key_Space)
            tryCompare(toggle, "checked", true)
            keyClick(Qt.Key_Return)
            tryCompare(toggle, "checked", false)
            compare(glass.Accessible.checked, false)

            bar.selectedIndex = 0
            bar.picks = []
            const first = findChild(bar, "bar.tab0")
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(bar.picks, [1])
            verify(findChild(bar, "bar.tab1").activeFocus)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(bar.picks, [1, 2])
            keyClick(Qt.Key_Left)
            compare(bar.picks, [1, 2, 1])
            verify(findChild(bar, "bar.tab1").checked)
        }

        // The row under the lens takes the keys either way; its ring shows
        // only when the picker was opened from the keyboard.
        function test_aPickerOpenedWithThePointerShowsNoRing() {
            picker.options = [{ id: 7, label: "Seven", isLocked: false }, { id: 8, label: "Eight", isLocked: false }]
            picker.selectedId = 8
            const trigger = findChild(picker, "pickerTrigger")
            for (const keyboard of [false, true]) {
                if (keyboard) {
                    trigger.forceActiveFocus(Qt.TabFocusReason)
                    keyClick(Qt.Key_Space)
                } else {
                    mouseClick(trigger)
                }
                tryCompare(picker.popup, "opened", true)
                const row = scene.Window.activeFocusItem
                verify(row && row.text === "Eight", "the selected row has the keys")
                compare(row.visualFocus, keyboard, keyboard ? "opened from the keyboard" : "opened with the pointer")
                keyClick(Qt.Key_Escape)
                tryCompare(picker, "isOpen", false)
                verify(trigger.activeFocus)
                compare(trigger.visualFocus, keyboard, "the trigger gets the keys back the same way")
            }
        }

        // Opened with the pointer but picked with a key, the trigger takes
        // the keys back with its ring; picked with the pointer, without.
        function test_aPickMadeWithAKeyRingsTheTrigger_data() {
            return [{ tag: "Return", key: Qt.Key_Return, ring: true },
                    { tag: "Space", key: Qt.Key_Space, ring: true },
                    { tag: "pointer", key: 0, ring: false }]
        }
        function test_aPickMadeWithAKeyRingsTheTrigger(data) {
            picker.options = [{ id: 7, label: "Seven", isLocked: false }, { id: 8, label: "Eight", isLocked: false }]
            picker.selectedId = 8
            const trigger = findChild(picker, "pickerTrigger")
            // A trigger still ringed from before opens as from the keyboard.
            trigger.focus = false
            mouseClick(trigger)
            tryCompare(picker.popup, "opened", true)
            const row = scene.Window.activeFocusItem
            verify(row && row.text === "Eight")
            verify(!row.visualFocus)
            if (data.key)
                keyClick(data.key)
            else
                mouseClick(row)
            tryCompare(picker, "isOpen", false)
            verify(trigger.activeFocus)
            compare(trigger.visualFocus, data.ring)
            trigger.focus = false
        }

        // A framed text field's ring lines its frame from inside its border
        // (an error red stays seen), so neither the frame's clip nor a
        // scrolling sheet cuts it, and the text keeps clear of it.
        function test_aFramedFieldsRingLinesItsFrame() {
            framedField.forceActiveFocus(Qt.TabFocusReason)
            let ring = null
            for (let i = 0; i < fieldFrame.children.length; ++i)
                if (fieldFrame.children[i].border !== undefined && fieldFrame.children[i].visible)
                    ring = fieldFrame.children[i]
            verify(ring, "the ring is drawn on the frame")
            compare(Qt.rect(ring.x, ring.y, ring.width, ring.height), Qt.rect(2, 2, fieldFrame.width - 4, fieldFrame.height - 4))
            compare(ring.radius, fieldFrame.radius - 2)
            framedField.focus = false
            verify(!ring.visible)
        }

        function test_pickerOpensFromTheKeyboardAndEscapeGivesTheFocusBack() {
            const trigger = findChild(picker, "pickerTrigger")
            trigger.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryCompare(picker, "isOpen", true)
            keyClick(Qt.Key_Escape)
            tryCompare(picker, "isOpen", false)
            verify(trigger.activeFocus)
        }

        // A sheet takes the keyboard when it shows and gives it back, with
        // the ring, to the button that opened it.
        function test_sheetTakesTheFocusAndEscapeHandsItBack() {
            opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(layer.shown)
            // The keyboard goes to the sheet's first control.
            tryVerify(() => inside.activeFocus)
            verify(inside.visualFocus)
            keyClick(Qt.Key_Escape)
            verify(!layer.shown)
            verify(opener.activeFocus)
            verify(opener.visualFocus)
        }

        // Tab and Shift+Tab go round the topmost sheet's controls only, never
        // to the page beneath or the sheet under it; Escape closes the top
        // sheet alone and the keyboard goes back to what opened it.
        // A sheet over a sheet opened while the keys were on the page
        // beneath (the page's own handler opened it): Escape on it never
        // leaves them there; they go back into the sheet that is still up.
        function test_keysLeftBeneathASheetGoBackIntoIt() {
            opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => inside.activeFocus)
            opener.forceActiveFocus(Qt.TabFocusReason)
            nested.shown = true
            tryVerify(() => nestedFirst.activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!nested.shown)
            tryVerify(() => layer.isAncestorOf(scene.Window.activeFocusItem) && scene.Window.activeFocusItem !== layer)
            verify(scene.Window.activeFocusItem.visualFocus, "ringed after a key")
            keyClick(Qt.Key_Tab)
            verify(layer.isAncestorOf(scene.Window.activeFocusItem))
            keyClick(Qt.Key_Escape)
            verify(!layer.shown)
            // The sheet would open again at the control it last had; the
            // other tests of the sheet find it new.
            for (const control of [inside, nestedOpener])
                control.focus = false
        }

        function test_tabStaysInTheTopmostSheetAndEscapeClosesOnlyIt() {
            opener.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => inside.activeFocus)
            const order = []
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Tab)
                order.push(scene.Window.activeFocusItem)
            }
            compare(order, [nestedOpener, inside, nestedOpener, inside])
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(nestedOpener.activeFocus)

            keyClick(Qt.Key_Space)
            verify(nested.shown)
            tryVerify(() => nestedFirst.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(nestedField.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(nestedFirst.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(nestedField.activeFocus)

            keyClick(Qt.Key_Escape)
            verify(!nested.shown)
            verify(layer.shown)
            verify(nestedOpener.activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!layer.shown)
            verify(opener.activeFocus)
        }
    }
}
