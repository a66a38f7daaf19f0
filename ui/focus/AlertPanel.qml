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
    FocusText { text: root.title; size: 17; weight: Font.Bold; width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    FocusText { text: root.message; size: 13; color: Theme.alpha("white", 0.72); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Row {
        spacing: 10
        anchors.right: parent.right
        Capsule { visible: root.cancelTitle !== ""; objectName: "alertCancel"; text: root.cancelTitle; textColor: "white"; color: Theme.alpha("white", 0.08); fontSize: 13; hPadding: 18; vPadding: 8; onClicked: root.cancelled() }
        Capsule { objectName: "alertConfirm"; text: root.confirmTitle; textColor: Theme.navy; color: Theme.accent; fontSize: 13; hPadding: 18; vPadding: 8; onClicked: root.confirmed() }
    }
}
