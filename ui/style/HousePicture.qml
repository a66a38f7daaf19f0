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
        anchors.fill: parent
        source: Theme.image(root.imageName)
        // Drawn at the pixels it covers: a larger picture would be scaled
        // down again on every frame the halo draws over it.
        sourceSize: Qt.size(Math.max(1, root.width) * Screen.devicePixelRatio,
                            Math.max(1, root.height) * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
