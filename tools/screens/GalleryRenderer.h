#pragma once

#include "ScreenGallery.h"

#include <QImage>
#include <QObject>

#include <memory>

class QQuickItem;
class QQuickView;

// Draws one gallery state in a real window on the X server and grabs it.
// Tests use it to look at the same pictures the gallery writes.
class GalleryRenderer : public QObject {
    Q_OBJECT
public:
    explicit GalleryRenderer(const GalleryState& state);
    ~GalleryRenderer() override;

    // Installs what the screens reach of the layers below them, as the
    // window does, less the app blocker and its process sweep: the gallery
    // draws and blocks nothing. Before a load; installing again changes nothing.
    static void wireServices();

    // Seeds the store, loads and shows the view, runs `prepare` and lets it
    // settle. False with `error` set when the QML does not load.
    bool load(QString* error);
    QQuickView* view() const { return m_view.get(); }
    QQuickItem* root() const;
    // The window's current picture.
    QImage grab() const;
    // A child item of the root by objectName, or null.
    QQuickItem* item(const QString& objectName) const;

private:
    const GalleryState& m_state;
    std::unique_ptr<QQuickView> m_view;
};
