import QtQuick
import Quorvanel.Style
import QtQuick.Window

// About Quorvanel: the name, the version and the build.
Window {
    id: dialog
    objectName: "aboutDialog"
    property QtObject shell
    title: "About Quorvanel"
    width: 340
    height: 260
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    color: Theme.ink

    AboutView {
        anchors.fill: parent
        shell: dialog.shell
        onAccepted: dialog.close()
    }
}
