import QtQuick
import Quorvanel.Style
import Quorvanel.Home

// A home-area page over the window's sky, as the main window shows it.
Item {
    id: root
    property string page: "HomePage.qml"
    property int trackDays: -1
    SkyBackground { anchors.fill: parent }
    Loader {
        id: loader
        objectName: "pageLoader"
        anchors.fill: parent
        source: "qrc:/qt/qml/Quorvanel/Home/" + root.page
    }
    readonly property Item pageItem: loader.item
}
