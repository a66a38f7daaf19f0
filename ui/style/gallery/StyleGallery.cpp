// The style kit's own sheets in the gallery.
#include "tools/screens/GallerySeed.h"
#include "tools/screens/ScreenGallery.h"

#include <QColor>

namespace {

// The common start of the states below: screen, state name and source. Seed, properties and size
// keep their GalleryState defaults until a caller sets them.
GalleryState sheet(const QString& state, const QString& file)
{
    GalleryState s;
    s.screen = QStringLiteral("style");
    s.state = state;
    s.source = QUrl(QStringLiteral("qrc:/gallery/style/") + file);
    return s;
}

// The seed of the three states that show StyleSheet.qml: the kit and the two shimmer angles. Fixed
// names and colours keep those three alike except for the angle.
void installSampleApps()
{
    using galleryseed::installApp;
    installApp(QStringLiteral("org.quorvanel.sample.Chat"), QStringLiteral("Chat"), QColor(0x5C, 0x69, 0xD4));
    installApp(QStringLiteral("org.quorvanel.sample.Video"), QStringLiteral("Video"), QColor(0xE2, 0x5B, 0x5B));
    installApp(QStringLiteral("org.quorvanel.sample.Games"), QStringLiteral("Games"), QColor(0x48, 0xBB, 0x78));
    installApp(QStringLiteral("org.quorvanel.sample.News"), QStringLiteral("News"), QColor(0xE8, 0xA2, 0x4A));
    installApp(QStringLiteral("org.quorvanel.sample.Shop"), QStringLiteral("Shop"), QColor(0xB0, 0x6A, 0xD8));
    installApp(QStringLiteral("org.quorvanel.sample.Music"), QStringLiteral("Music"), QColor(0x3C, 0xA6, 0xC8));
}

} // namespace

void registerStyleGallery(ScreenGallery& gallery)
{
    GalleryState kit = sheet(QStringLiteral("kit"), QStringLiteral("StyleSheet.qml"));
    // The function is handed over, not called here; the apps are installed when the seed is run.
    kit.seed = installSampleApps;
    gallery.add(kit);

    // The shimmer held at two instants of its turn.
    for (const auto& [state, angle] : { std::pair { "shimmer-0", 0.0 }, std::pair { "shimmer-120", 120.0 } }) {
        GalleryState s = sheet(QLatin1String(state), QStringLiteral("StyleSheet.qml"));
        s.seed = installSampleApps;
        // A lambda cannot capture a structured binding in C++17, so the angle is first copied into
        // a plain variable.
        const double a = angle;
        s.properties = [a](QObject*) { return QVariantMap { { QStringLiteral("shimmerAngle"), a } }; };
        gallery.add(s);
    }

    gallery.add(sheet(QStringLiteral("houses"), QStringLiteral("HousesSheet.qml")));
    // The same sheet as "houses" with one property added. The snow comes from that property, so
    // neither the clock nor the winter switch is touched here.
    GalleryState snowy = sheet(QStringLiteral("houses-winter"), QStringLiteral("HousesSheet.qml"));
    snowy.properties = [](QObject*) { return QVariantMap { { QStringLiteral("snowy"), true } }; };
    gallery.add(snowy);

    gallery.add(sheet(QStringLiteral("sky"), QStringLiteral("SkySheet.qml")));

    // The focus ring on each kind of control, as after a Tab.
    for (const auto& [state, control] :
        { std::pair { "focus-button", "button" }, std::pair { "focus-switch", "switch.glass" },
            std::pair { "focus-tab", "tabs.tab1" }, std::pair { "focus-field", "field" } }) {
        // One state for each pair: the first text names the state, the second goes to the sheet
        // unchanged as focusOn, dots included.
        GalleryState s = sheet(QLatin1String(state), QStringLiteral("FocusRingSheet.qml"));
        s.size = QSize(600, 420);
        // Held as a QString so the lambda owns its text, which it needs when it runs after the
        // loop.
        const QString name = QLatin1String(control);
        s.properties = [name](QObject*) { return QVariantMap { { QStringLiteral("focusOn"), name } }; };
        gallery.add(s);
    }
}
