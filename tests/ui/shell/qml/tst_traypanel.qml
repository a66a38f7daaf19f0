import QtQuick
import QtTest
import Quorvanel.Shell

// Clicks on the panel as a user would: a quick-block button reaches the
// engine; with the passcode lock on the prompt comes first, a wrong PIN
// changes nothing and the fifth one shows the wait, counting down; a cooldown
// before a schedule shows as the cooldown alone.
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

        function test_3_theFifthWrongPinShowsTheWaitAndItCountsDown() {
            fixture.clearWrongAttempts()
            fixture.blockAnApp()
            fixture.model.passcodeRequired = true
            // As the panel's window does while it is shown.
            fixture.model.ticking = true
            // A quick block from the test before still runs: the switch asks.
            mouseClick(find("panelAppBlockingSwitch"))
            verify(fixture.model.awaitingPasscode)
            const input = find("panelPasscodeInput")
            const error = find("panelPasscodeError")
            for (let tries = 1; tries <= 5; ++tries) {
                input.forceActiveFocus()
                keyClick(Qt.Key_0); keyClick(Qt.Key_0); keyClick(Qt.Key_0); keyClick(Qt.Key_0)
                keyClick(Qt.Key_Return)
                tryVerify(function() { return fixture.wrongAttempts() === tries && !fixture.model.checkingPasscode }, 20000)
                if (tries < 5)
                    compare(error.text, "Wrong passcode. Try again.")
            }
            verify(error.visible)
            verify(error.text.startsWith("Too many wrong passcodes."), error.text)
            const first = error.text
            tryVerify(function() { return error.text !== first }, 3000, "the wait counts down")
            verify(error.text.startsWith("Too many wrong passcodes."), error.text)
            verify(fixture.model.awaitingPasscode, "the switch's change still waits for the PIN")
            fixture.model.cancelPasscode()
            fixture.model.passcodeRequired = false
            fixture.model.ticking = false
            fixture.clearWrongAttempts()
        }

        function test_4_aCooldownBeforeAScheduleShowsAsTheCooldownAlone() {
            fixture.switchOffBeforeASchedule()
            tryVerify(function() { return find("panelStatusCard").visible })
            compare(find("panelBadge").text, "15:00")
            compare(find("panelStatusSubtitle").text, "Blocked until 11:05 AM")
            compare(fixture.model.blockedAppNames, ["Chat"])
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
