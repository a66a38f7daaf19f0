import QtQuick
import Quorvanel.Style

// A plain sheet with a title, a sentence and a Close button.
SheetPanel {
    id: root
    property string title
    property string message
    signal done()
    width: 480
    KitText { text: root.title; size: Theme.fontTitle2; weight: Font.Bold; width: parent.width }
    KitText { text: root.message; size: Theme.fontCallout; color: Theme.alpha(Theme.textOnSky, 0.72); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    CapsuleButton { text: "Close"; textColor: Theme.navy; color: Theme.accent; fontSize: Theme.fontSubhead; hPadding: 24; vPadding: 10; onClicked: root.done() }
}
