import QtQuick
import Quorvanel.Style
import Quorvanel.Account

// The sign-in screen: the night sky, the wordmark and subtitle, and a glass
// card with the mode switch and the two provider buttons. `closed` asks the
// owner to take it away (Close, or a finished sign-in).
Item {
    id: root
    property QtObject appState
    property SignInViewModel model: SignInViewModel { appState: root.appState }
    property bool showContent: false
    signal closed()

    implicitWidth: 560
    implicitHeight: 680
    clip: true

    Connections {
        target: root.model
        function onDismissed() { root.closed() }
    }
    Component.onCompleted: showTimer.start()
    Timer { id: showTimer; interval: 60; onTriggered: root.showContent = true }

    SkyBackground { anchors.fill: parent }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        enabled: !root.model.busy || root.model.canCancelBrowser

        Column {
            id: column
            width: scroller.width
            readonly property real spare: Math.max(0, scroller.height - header.height - card.height - 100)
            topPadding: 44 + spare * 0.35
            spacing: 26 + spare * 0.2

            Column {
                id: header
                width: parent.width - 40
                x: 20
                spacing: 10
                opacity: root.showContent ? 1 : 0
                transform: Translate { y: root.showContent ? 0 : 16; Behavior on y { NumberAnimation { duration: 550; easing.type: Easing.OutCubic } } }
                Behavior on opacity { NumberAnimation { duration: 550; easing.type: Easing.OutCubic } }

                KitText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "QUORVANEL"
                    color: Theme.textOnSky
                    size: Theme.fontLargeTitle
                    weight: Font.Black
                    font.letterSpacing: 2.5
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 18
                    style: Text.Raised
                    styleColor: Theme.alpha(Theme.accent, 0.22)
                }
                KitText {
                    objectName: "subtitle"
                    width: Math.min(400, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.model.subtitle
                    color: Theme.alpha(Theme.textOnSky, 0.62)
                    size: Theme.fontSubhead
                    weight: Font.Medium
                }
            }

            Item {
                id: card
                width: Math.min(420, parent.width - 40)
                height: cardColumn.implicitHeight + 52
                anchors.horizontalCenter: parent.horizontalCenter
                opacity: root.showContent ? 1 : 0
                transform: Translate { y: root.showContent ? 0 : 26; Behavior on y { NumberAnimation { duration: 550; easing.type: Easing.OutCubic } } }
                Behavior on opacity { NumberAnimation { duration: 550; easing.type: Easing.OutCubic } }

                GlassSurface {
                    anchors.fill: parent
                    radius: Theme.radiusHero
                    tint: Theme.alpha(Theme.midnight, 0.52)
                    borderOpacity: 0.2
                }

                Column {
                    id: cardColumn
                    x: 26; y: 26
                    width: parent.width - 52
                    spacing: 20

                    SegmentedGlassBar {
                        objectName: "modeBar"
                        width: parent.width
                        height: 40
                        items: root.model.modeLabels
                        selectedIndex: root.model.mode
                        enabled: !root.model.busy
                        onSelected: (index) => root.model.mode = index
                        // A person for signing in, sparkles for a new account.
                        label: Component {
                            Item {
                                id: segment
                                property var modelData
                                property bool highlighted
                                readonly property bool first: modelData === root.model.modeLabels[0]
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Symbol {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: segment.first ? "person-circle" : "sparkles"
                                        size: 13
                                        opacity: segment.highlighted ? 1 : 0.62
                                    }
                                    KitText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: segment.modelData === undefined ? "" : segment.modelData
                                        size: Theme.fontBody
                                        weight: segment.highlighted ? Font.Bold : Font.DemiBold
                                        color: segment.highlighted ? Theme.textOnSky : Theme.alpha(Theme.textOnSky, 0.62)
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 10
                        ProviderButton {
                            objectName: "appleButton"
                            visible: root.model.showsApple
                            fill: Theme.textOnSky
                            mark: ""
                            label: "Continue with Apple"
                            labelColor: Theme.black
                            enabled: !root.model.busy
                            onClicked: root.model.continueWithApple()
                        }
                        ProviderButton {
                            objectName: "googleButton"
                            fill: Theme.bgTertiary
                            stroke: Theme.border
                            mark: "G"
                            label: root.model.googleLabel
                            labelColor: Theme.textPrimary
                            busy: root.model.canCancelBrowser
                            enabled: !root.model.busy && root.model.googleReady
                            onClicked: root.model.continueWithGoogle()
                        }
                    }

                    KitButton {
                        id: cancelBrowser
                        objectName: "cancelBrowser"
                        visible: root.model.canCancelBrowser
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: cancelText.implicitWidth
                        height: cancelText.implicitHeight
                        focusRadius: Theme.radiusTiny
                        text: "Cancel"
                        onClicked: root.model.cancelBrowser()
                        KitText {
                            id: cancelText
                            text: cancelBrowser.text
                            color: Theme.alpha(Theme.textOnSky, 0.75)
                            size: Theme.fontBody
                            weight: Font.DemiBold
                            font.underline: cancelBrowser.hovered
                            Accessible.ignored: true
                        }
                    }
                    KitText {
                        objectName: "errorLine"
                        visible: root.model.errorMessage !== ""
                        x: 4
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.model.errorMessage
                        color: Theme.hex("FF7B7B")
                        size: Theme.fontFootnote
                        weight: Font.DemiBold
                    }
                    KitText {
                        visible: root.model.successMessage !== ""
                        x: 4
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.model.successMessage
                        color: Theme.success
                        size: Theme.fontFootnote
                        weight: Font.DemiBold
                    }
                }
            }
        }
    }

    KitButton {
        id: closeButton
        objectName: "closeButton"
        visible: root.model.showsCloseButton
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 20
        width: closeText.implicitWidth
        height: closeText.implicitHeight
        focusRadius: Theme.radiusTiny
        enabled: !root.model.busy
        opacity: root.model.busy ? 0.4 : 1
        text: "Close"
        onClicked: root.model.close()
        KitText {
            id: closeText
            text: closeButton.text
            color: Theme.alpha(Theme.textOnSky, 0.65)
            size: Theme.fontBody
            weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
