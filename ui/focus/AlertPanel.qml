import QtQuick
import Quorvanel.Style

// A short question or notice with one or two buttons.
SheetPanel {
    id: root
    property string title
    property string message
    property string cancelTitle
    property string confirmTitle
    signal cancelled()
    signal confirmed()
    width: 400
    padding: 24
    spacing: 12
    KitText { text: root.title; size: 17; weight: Font.Bold; width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    KitText { text: root.message; size: Theme.fontBody; color: Theme.alpha(Theme.textOnSky, 0.72); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Row {
        spacing: 10
        anchors.right: parent.right
        CapsuleButton { visible: root.cancelTitle !== ""; objectName: "alertCancel"; text: root.cancelTitle; textColor: Theme.textOnSky; color: Theme.glassFillRaised; fontSize: Theme.fontBody; hPadding: 18; vPadding: 8; onClicked: root.cancelled() }
        CapsuleButton { objectName: "alertConfirm"; text: root.confirmTitle; textColor: Theme.navy; color: Theme.accent; fontSize: Theme.fontBody; hPadding: 18; vPadding: 8; onClicked: root.confirmed() }
    }
}
