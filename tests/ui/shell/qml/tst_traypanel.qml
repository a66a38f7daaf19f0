import QtQuick
import QtTest
import Quorvanel.Shell

// Clicks on the panel as a user would: a quick-block button reaches the
// engine; with the passcode lock on the prompt comes first and a wrong PIN
// changes nothing.
Item {
    id: root
    width: 308
    height: 480
    visible: true

    TrayPanelContent {
        id: panel
        x: 16
        y: 16
        width: 276
        model: fixture.model
    }

    TestCase {
        name: "TrayPanel"
        when: windowShown

        function find(name) {
            const item = findChild(panel, name)
            verify(item !== null, name)
            return item
        }

        function test_1_lockFirstAndAWrongPinChangesNothing() {
            fixture.blockAnApp()
            fixture.model.passcodeRequired = true
            mouseClick(find("quickBlock15"))
            verify(fixture.model.awaitingPasscode)
            verify(find("panelPasscodePrompt").visible)
            verify(!fixture.quickBlockRunning())

            const input = find("panelPasscodeInput")
            input.forceActiveFocus()
            keyClick(Qt.Key_0); keyClick(Qt.Key_0); keyClick(Qt.Key_0); keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return find("panelPasscodeError").text === "Wrong passcode. Try again." }, 20000)
            verify(!fixture.quickBlockRunning(), "a wrong PIN changes nothing")
            verify(fixture.model.awaitingPasscode)
            fixture.model.cancelPasscode()
            fixture.model.passcodeRequired = false
        }

        function test_2_quickBlockClickReachesTheEngine() {
            fixture.blockAnApp()
            mouseClick(find("quickBlock30"))
            tryVerify(function() { return fixture.quickBlockRunning() })
            tryVerify(function() { return find("panelStatusCard").visible })
            compare(fixture.model.blockHint, "")
        }
    }
}
