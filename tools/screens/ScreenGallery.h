#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QObject;
class QQuickItem;

// One picture of the gallery: a screen in a named state. The state is drawn
// in a process of its own with a fresh QUORVANEL_HOME, so `seed` starts from
// an empty store and sets it up through the managers' own operations (and
// platform::Clock for the time shown).
struct GalleryState {
    QString screen;
    QString state;
    // The QML file drawn: a screen's own view (qrc:/qt/qml/Quorvanel/<Area>/…)
    // or a sheet of the gallery (qrc:/gallery/<area>/…). Its root is an Item
    // sized to `size`.
    QUrl source;
    QSize size { 1100, 720 };
    std::function<void()> seed;
    // Initial properties of the root item; objects made here (view models)
    // take `owner` as their parent.
    std::function<QVariantMap(QObject* owner)> properties;
    // After the first frame: hover, press, open a sheet.
    std::function<void(QQuickItem* root)> prepare;
    // Time left for animations and images to settle before the picture.
    int settleMs = 600;

    QString name() const { return screen + QLatin1Char('-') + state; }
};

// Every state of every screen. Each ui/<area>/gallery/<Name>Gallery.cpp
// defines `void register<Name>Gallery(ScreenGallery&)`; the build finds
// those files and calls each function once (see README.md).
class ScreenGallery {
public:
    static ScreenGallery& all();

    void add(GalleryState state);
    const QList<GalleryState>& states() const { return m_states; }
    const GalleryState* find(const QString& name) const;
    // States whose screen or full name is one of `names`; all for none.
    QList<const GalleryState*> select(const QStringList& names) const;

private:
    ScreenGallery();
    QList<GalleryState> m_states;
};
