import QtQuick
import Quorvanel.Style
import QtQuick.Window
import Quorvanel.Shell
import Quorvanel.Settings
import Quorvanel.Onboarding
import Quorvanel.Website

// The one main window. Its content is the gate's current screen; the whole
// content is built afresh when the theme changes (the gate starts over).
Window {
    id: window
    objectName: "mainWindow"
    title: "Quorvanel"
    width: 1100
    height: 720
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: Theme.ink

    property QtObject appState
    property QtObject gate
    property QtObject shell

    // The introduction, the blocking setup and the passcode lock paint their
    // own sky over the whole window: this one would only snow unseen below.
    // Behind the main screen the sky also draws that screen's glow, over
    // its snow, so the snow costs no more under it.
    SkyBackdrop {
        anchors.fill: parent
        visible: window.gate.screen !== 0 && window.gate.screen !== 2 && window.gate.screen !== 3
        readonly property var glow: window.gate.screen === 4 && content.item ? content.item.glow : null
        glowCentre: glow ? glow.centre : Qt.point(0, 0)
        glowRadius: glow ? glow.radius : 0
        glowFocalRadius: glow ? glow.focalRadius : 0
        glowInnerColor: glow ? glow.innerColor : "transparent"
        glowMiddleColor: glow ? glow.middleColor : "transparent"
    }

    Loader {
        id: content
        objectName: "gateContent"
        anchors.fill: parent
        // Rebuilt for every new content generation (theme change).
        property int generation: window.gate.contentGeneration
        onGenerationChanged: { active = false; active = true }
        sourceComponent: {
            switch (window.gate.screen) {
            case 0: return onboarding
            case 1: return loading
            case 2: return blockingSetup
            case 3: return passcodeLock
            default: return mainWindow
            }
        }
    }

    Component {
        id: onboarding
        OnboardingFlow { appState: window.appState }
    }
    Component {
        id: loading
        LoadingView { }
    }
    Component {
        id: blockingSetup
        BlockingSetupPage { onContinued: window.gate.finishBlockingSetup() }
    }
    Component {
        id: passcodeLock
        PasscodeLockScreen { }
    }
    Component {
        id: mainWindow
        MainWindowView { appState: window.appState; shell: window.shell; glowInSky: true }
    }

    // The keyboard is never left with nothing: when the control that held it
    // goes away with its page (a new screen after unlocking, the blocking
    // page opening or closing), or a page takes the keys for itself, the
    // first control of what is now shown takes them, ringed when the
    // keyboard was what the user was using. Keys the page handles itself
    // (Escape) still reach it from its control.
    property bool keysFromKeyboard: false
    function holdsKeys(item) {
        return !!item && item !== contentItem && (item.activeFocusOnTab || item.cursorVisible !== undefined)
    }
    onActiveFocusItemChanged: {
        const item = activeFocusItem
        if (holdsKeys(item))
            keysFromKeyboard = item.visualFocus === true || item.cursorVisible !== undefined
        else
            Qt.callLater(window.keepTheKeyboard)
    }
    function keepTheKeyboard() {
        const holder = activeFocusItem
        if (!window.active || holdsKeys(holder))
            return
        const scope = holder ? holder : contentItem
        const first = scope.nextItemInFocusChain(true)
        if (!first || first === scope)
            return
        // A page's own first control, never one outside it.
        if (scope !== contentItem) {
            let inside = first.parent
            while (inside && inside !== scope)
                inside = inside.parent
            if (!inside)
                return
        }
        first.forceActiveFocus(keysFromKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    // The dialogs are made when first asked for, so they cost nothing at start.
    Component { id: aboutDialog; AboutDialog { shell: window.shell } }
    Component { id: messageDialog; MessageDialog { heading: "Check for Updates" } }
    property var about: null
    property var updates: null
    Connections {
        target: window.shell
        function onAboutRequested() {
            if (!window.about)
                window.about = aboutDialog.createObject(window)
            window.about.show()
            window.about.raise()
            window.about.requestActivate()
        }
        function onUpdateMessage(text) {
            if (!window.updates)
                window.updates = messageDialog.createObject(window)
            window.updates.message = text
            window.updates.show()
            window.updates.raise()
        }
    }
}
