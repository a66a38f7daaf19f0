import QtQuick
import Quorvanel.Style

// A sheet over its parent on a dimmed backdrop that takes every click and
// wheel turn beneath it. While `shown` it holds the keyboard: it takes focus
// when it appears, Tab and Shift+Tab cycle through its own controls and
// never reach the page beneath, Escape asks the topmost layer to close (the one that has
// focus, so a sheet over a sheet closes first), and when it goes the focus
// returns to whatever had it before, usually the button that opened it.
FocusScope {
    id: root
    property bool shown: false
    property bool closesOnEscape: true
    property bool closesOnBackdrop: true
    property color dim: Theme.scrim
    property string title
    signal escapePressed()
    signal backdropClicked()

    anchors.fill: parent
    z: 100
    visible: shown
    Accessible.role: Accessible.Dialog
    // A sheet without a title of its own is named by its first heading.
    Accessible.name: title !== "" ? title : headingText
    property string headingText: ""
    function firstHeading(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (child.heading === true && child.text)
                return child.text
            const found = firstHeading(child)
            if (found !== "")
                return found
        }
        return ""
    }

    property Item opener: null
    // The opener shows its ring again only if it showed it before.
    property int openerReason: Qt.PopupFocusReason
    function takeFocus() {
        const window = root.Window.window
        const current = window ? window.activeFocusItem : null
        opener = current && !root.isAncestorOf(current) ? current : null
        openerReason = opener && opener.visualFocus === true ? Qt.TabFocusReason : Qt.PopupFocusReason
        root.forceActiveFocus(Qt.PopupFocusReason)
        Qt.callLater(focusFirst)
    }
    // The first control of the sheet, once its content is made, unless the
    // sheet gave the keyboard somewhere itself.
    function focusFirst() {
        if (shown)
            headingText = firstHeading(root)
        if (!shown || !root.activeFocus)
            return
        const window = root.Window.window
        if (window && window.activeFocusItem !== root)
            return
        const first = root.nextItemInFocusChain(true)
        if (first && root.isAncestorOf(first))
            first.forceActiveFocus(openerReason)
    }
    function isAncestorOf(item) {
        for (let i = item; i; i = i.parent)
            if (i === root)
                return true
        return false
    }
    function giveFocusBack() {
        const back = opener
        opener = null
        if (back && back.visible && back.enabled)
            back.forceActiveFocus(openerReason)
    }
    onShownChanged: shown ? takeFocus() : giveFocusBack()
    Component.onCompleted: if (shown) takeFocus()
    // A sheet its owner unloads hands the keyboard back as one it hides.
    Component.onDestruction: if (shown) giveFocusBack()
    SheetTabFence {
        scope: root
        active: root.shown
    }
    Keys.onEscapePressed: (event) => {
        event.accepted = closesOnEscape
        if (closesOnEscape)
            root.escapePressed()
    }

    Rectangle {
        anchors.fill: parent
        color: root.dim
        Accessible.ignored: true
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (root.closesOnBackdrop) root.backdropClicked()
            onWheel: (wheel) => wheel.accepted = true
        }
    }
}
