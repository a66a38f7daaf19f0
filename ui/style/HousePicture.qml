import QtQuick
import QtQuick.Window
import Quorvanel.Style

// A house stage over its star halo. `imageName` is the picture to show (the
// seasonal one, from the caller's model); `stage` the halo's stage of the
// plain picture.
Item {
    id: root
    property string imageName: "house_0"
    property int stage: 0

    HouseStarHalo {
        // One picture: its frames repaint one square, not a spot a star.
        drawnAsOnePicture: true
        objectName: "halo"
        anchors.fill: parent
        stage: root.stage
    }
    Image {
        objectName: "house"
        // Whole device pixels, and a picture of just as many: the software
        // renderer then copies it wherever it is drawn again (under the
        // decorations' frames, the snow, every step of a bob) instead of
        // resampling it by the fraction a size like 291.2 points leaves.
        readonly property real dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
        anchors.centerIn: parent
        width: Math.max(1, Math.round(root.width * dpr)) / dpr
        height: Math.max(1, Math.round(root.height * dpr)) / dpr
        source: Theme.image(root.imageName)
        sourceSize: Qt.size(width * dpr, height * dpr)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
