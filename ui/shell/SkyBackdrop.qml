import QtQuick
import Quorvanel.Style

// The night sky behind every screen of the gate and the window that does not
// paint its own: the style kit's sky, with its winter layer.
SkyBackground {
    objectName: "skyBackdrop"
}
