import QtQuick
import QtQuick.Window

Window {
    id: window
    title: "Quorvanel"
    width: 1100
    height: 720
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    color: "#0B0D1F"

    // The application-wide account and first-run state, owned by C++.
    property QtObject appState

    Text {
        anchors.centerIn: parent
        text: "Quorvanel"
        color: "#F4B48C"
        font.pixelSize: 32
    }
}
