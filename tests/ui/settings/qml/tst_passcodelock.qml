import QtQuick
import QtTest
import Quorvanel.Settings

Item {
    width: 1100
    height: 720
    visible: true

    PasscodeLockScreen {
        id: screen
        anchors.fill: parent
    }

    TestCase {
        name: "PasscodeLock"
        when: windowShown

        function field() { return findChild(screen, "pinField") }
        function errorLine() { return findChild(screen, "errorLine") }
        function type(text) {
            for (const c of text)
                keyClick(c)
        }
        function init() {
            passcode.isLocked = true
            field().forceActiveFocus()
        }

        function test_1_returnWithThreeDigitsDoesNothing() {
            type("123")
            keyClick(Qt.Key_Return)
            wait(100)
            compare(passcode.isLocked, true)
            compare(field().text, "123")
            compare(errorLine().visible, false)
            keyClick(Qt.Key_Backspace); keyClick(Qt.Key_Backspace); keyClick(Qt.Key_Backspace)
        }

        function test_2_lettersAreDroppedAndTheFourthDigitUnlocks() {
            type("12a3")
            compare(field().text, "123")
            type("4")
            tryCompare(passcode, "isLocked", false)
            compare(field().text, "")
        }

        function test_3_aWrongPinSaysSoAndEmptiesTheField() {
            type("9999")
            tryCompare(errorLine(), "visible", true)
            compare(errorLine().text, "Wrong passcode. Try again.")
            compare(field().text, "")
            compare(passcode.isLocked, true)
            type("1") // typing again clears the message
            compare(errorLine().visible, false)
            keyClick(Qt.Key_Backspace)
        }

        function test_4_afterFiveWrongPinsTriesWait() {
            // One wrong PIN so far; four more make five.
            for (let i = 0; i < 4; ++i) {
                type("9999")
                tryVerify(() => field().text === "" && errorLine().visible)
            }
            verify(errorLine().text.indexOf("Try again in") >= 0)
            type("1234") // the right PIN waits too
            wait(200)
            compare(passcode.isLocked, true)
        }
    }
}
