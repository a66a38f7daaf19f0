// The style kit's own sheets in the gallery.
#include "tools/screens/ScreenGallery.h"

void registerStyleGallery(ScreenGallery& gallery)
{
    GalleryState kit;
    kit.screen = QStringLiteral("style");
    kit.state = QStringLiteral("kit");
    kit.source = QUrl(QStringLiteral("qrc:/gallery/style/StyleSheet.qml"));
    gallery.add(kit);
}
