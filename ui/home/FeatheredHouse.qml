import QtQuick
import Quorvanel.Style

// One house stage over its star halo: the halo always gets the plain stage,
// the picture is the seasonal one.
HousePicture {
    property string name: "house_0"
    property string seasonalName: name
    stage: ["house_0", "house_7", "house_30", "house_60", "house_90"].indexOf(name) < 0
        ? 0 : ["house_0", "house_7", "house_30", "house_60", "house_90"].indexOf(name)
    imageName: seasonalName
}
