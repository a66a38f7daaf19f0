import QtQuick
import Quorvanel.Style

// A plain sheet with a title, a sentence and a Close button.
SheetPanel {
    id: root
    property string title
    property string message
    signal done()
    width: 480
    FocusText { text: root.title; size: 22; weight: Font.Bold; width: parent.width }
    FocusText { text: root.message; size: 14; color: Theme.alpha("white", 0.72); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Capsule { text: "Close"; textColor: Theme.navy; color: Theme.accent; fontSize: 15; hPadding: 24; vPadding: 10; onClicked: root.done() }
}
