import QtQuick

// The night backdrop behind every screen of the window, with the soft glow
// at the top edge.
Rectangle {
    color: "#0B0D1F"
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#1A1F4A" }
        GradientStop { position: 0.55; color: "#0F1230" }
        GradientStop { position: 1.0; color: "#0B0D1F" }
    }
    Rectangle {
        width: 680
        height: 680
        radius: 340
        x: (parent.width - width) / 2
        y: -340
        gradient: null
        color: "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            opacity: 0.16
            color: "#434EB8"
        }
    }
}
