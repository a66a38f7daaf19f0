import QtQuick
import Quorvanel.Shell

// The main window's content as the window shows it, with a sheet over it
// when `overlay` names one.
Item {
    id: sheet
    width: 1100
    height: 720
    property int section: 0
    property string overlay

    SkyBackdrop { anchors.fill: parent }
    MainWindowView {
        id: view
        anchors.fill: parent
        Component.onCompleted: view.model.selectSection(sheet.section)
    }
    HelpSheet {
        visible: sheet.overlay === "help"
        Component.onCompleted: faq.toggle(1)
    }
    HostsCleanupSheet {
        visible: sheet.overlay === "hosts"
    }
}
