import QtQuick
import QtQuick.Controls
import Quorvanel.Style
import Quorvanel.Website

// The window gate's website-blocking step: the steps page until the filter
// is seen active, then the done page. `continued` is the gate's action.
Item {
    id: root
    objectName: "blockingSetupPage"
    property BlockingSetupViewModel model: BlockingSetupViewModel { }
    signal continued()
    // Where the window is wide, the password picture stands beside the
    // steps instead of under them, so all of it shows at the first size.
    readonly property bool sideBySide: steps.width >= 1000 && model.showAllowButton && model.asksForPassword

    Component.onCompleted: model.appear()
    Component.onDestruction: model.disappear()
    Connections {
        target: root.model
        function onContinueRequested() { root.continued() }
    }

    SkyBackground { anchors.fill: parent }

    // The steps scroll above the actions, which stay in view at every window
    // size; a scroll bar shows whenever there is more to read.
    Flickable {
        id: steps
        objectName: "stepsPage"
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: actions.top }
        visible: opacity > 0
        opacity: root.model.showDone ? 0 : 1
        // Eased, not sprung: a spring on opacity swings back above zero and
        // shows the steps again through the done page.
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "stepsScrollBar"
            policy: steps.contentHeight > steps.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            // The words keep a readable measure; only the steps and the
            // picture use the wider row.
            readonly property real textWidth: Math.min(width, 496)
            width: Math.min(root.sideBySide ? 960 : 560, steps.width) - 64
            x: (steps.width - width) / 2
            y: 44
            spacing: 18

            KitText {
                wrapMode: Text.Wrap
                text: root.model.eyebrow
                size: Theme.fontCaption
                weight: Font.Medium
                font.letterSpacing: 1.5
                color: Theme.textOnSkyMuted
                width: column.textWidth
            }
            KitText { wrapMode: Text.Wrap; text: root.model.title; size: Theme.fontTitle1; weight: Font.Black; width: column.textWidth }
            // Why this computer or copy cannot install the filter, and what
            // would fix it.
            Rectangle {
                objectName: "causeNote"
                visible: root.model.showCause
                width: column.textWidth
                height: visible ? causeText.implicitHeight + 28 : 0
                radius: Theme.radiusRow
                color: Theme.alpha(Theme.gold, 0.12)
                border.width: 1
                border.color: Theme.alpha(Theme.gold, 0.42)
                KitText {
                    size: Theme.fontCallout
                    wrapMode: Text.Wrap
                    id: causeText
                    objectName: "causeText"
                    x: 14; y: 14
                    width: parent.width - 28
                    text: root.model.causeText
                    weight: Font.Medium
                    color: Theme.alpha(Theme.textOnSky, 0.86)
                }
            }
            KitText {
                size: Theme.fontCallout
                weight: Font.Normal
                wrapMode: Text.Wrap
                visible: root.model.showAllowButton
                text: root.model.explanation
                color: Theme.alpha(Theme.textOnSky, 0.62)
                width: column.textWidth
            }
            KitText {
                size: Theme.fontCallout
                weight: Font.Normal
                wrapMode: Text.Wrap
                objectName: "locationNote"
                visible: root.model.showLocationBlock
                text: root.model.locationNote
                color: Theme.alpha(Theme.textOnSky, 0.62)
                width: column.textWidth
            }
            SetupButton {
                objectName: "locationButton"
                width: column.textWidth
                visible: root.model.showLocationBlock
                text: root.model.locationButtonTitle
                onClicked: root.model.moveToApplications()
            }
            // The numbered steps lead to "Allow website blocking": shown
            // only where that button is; the picture only where the
            // password is asked for.
            Grid {
                objectName: "stepsAndPicture"
                readonly property bool picture: root.model.showAllowButton && root.model.asksForPassword
                readonly property bool beside: root.sideBySide && picture
                columns: beside ? 2 : 1
                columnSpacing: 32
                rowSpacing: 18
                width: parent.width
                Column {
                    id: stepList
                    width: parent.beside ? column.textWidth - 32 : column.textWidth
                    Repeater {
                        model: root.model.showAllowButton ? root.model.steps : []
                        StepRow {
                            required property int index
                            required property string modelData
                            number: String(index + 1)
                            text: modelData
                        }
                    }
                }
                PasswordPromptPicture {
                    objectName: "passwordPicture"
                    purpose: root.model.promptPurpose
                    visible: parent.picture
                    width: parent.beside ? parent.width - stepList.width - parent.columnSpacing : column.textWidth
                }
            }
        }
    }

    Rectangle {
        anchors.fill: actions
        anchors.topMargin: -1
        visible: actions.visible
        opacity: actions.opacity
        color: Theme.alpha(Theme.ink, 0.55)
        Rectangle { width: parent.width; height: 1; color: Theme.glassFillRaised }
    }
    Item {
        id: actions
        objectName: "stepActions"
        visible: steps.visible
        opacity: steps.opacity
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: actionColumn.implicitHeight + 36
        Column {
            id: actionColumn
            width: column.textWidth
            // Under the words above, wherever they stand.
            x: column.x
            y: 18
            spacing: 10
            SetupButton {
                objectName: "allowButton"
                visible: root.model.showAllowButton
                enabled: !root.model.isWorking
                text: root.model.allowTitle
                onClicked: root.model.allowWebsiteBlocking()
            }
            SetupButton {
                objectName: "continueWithoutButton"
                visible: root.model.showContinueWithout
                primary: !root.model.showAllowButton
                text: root.model.continueWithoutTitle
                onClicked: root.model.continueWithoutFilter()
            }
            Row {
                objectName: "busyLine"
                visible: root.model.isWorking
                spacing: 8
                height: 32
                Spinner {
                    objectName: "busySpinner"
                    size: 18
                    color: Theme.textOnSky
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                KitText {
                    weight: Font.Normal
                    text: root.model.busyText
                    size: Theme.fontBody
                    color: Theme.alpha(Theme.textOnSky, 0.62)
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.NoWrap
                }
            }
            TextEdit {
                objectName: "errorLine"
                visible: root.model.showError
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                text: root.model.errorText
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: Theme.textOnSkyMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontFootnote
            }
        }
    }

    Column {
        id: done
        objectName: "donePage"
        visible: opacity > 0
        opacity: root.model.showDone ? 1 : 0
        scale: root.model.showDone ? 1 : 0.96
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
        Behavior on scale { SpringAnimation { spring: 3; damping: 0.8; epsilon: 0.005 } }
        width: Math.min(440, root.width) - 64
        anchors.centerIn: parent
        spacing: 16
        CheckBadge { anchors.horizontalCenter: parent.horizontalCenter }
        KitText {
            wrapMode: Text.Wrap
            text: root.model.doneTitle
            size: Theme.fontTitle1
            weight: Font.Black
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
        KitText {
            size: Theme.fontCallout
            weight: Font.Normal
            wrapMode: Text.Wrap
            text: root.model.doneText
            color: Theme.alpha(Theme.textOnSky, 0.62)
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
        SetupButton {
            objectName: "continueButton"
            text: root.model.continueTitle
            enabled: root.model.showDone
            onClicked: root.model.continueNow()
        }
    }
}
