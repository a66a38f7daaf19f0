#pragma once

#include "RadialGlow.h"
#include "SpriteDecoration.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QQuickItem>
#include <QRect>
#include <QRegion>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <vector>

class FramePacer;

// The window's whole night sky in one item: the still sky (see StillSky),
// the twinkling stars (NightSkyStars) and, with `winter` above 0, the cold
// light and the snowfall (HolidaySnowfall) faded to `winter`. It is drawn as
// a grid of opaque tiles, and a frame paints again only the tiles where a
// star or a flake changed. On the software renderer this is what keeps a
// frame cheap: the area to repaint is a few whole tiles that line up, not
// hundreds of small rectangles each of them would cut the window's other
// nodes by, and each tile is copied, not blended over the layers below.
// Frames come 8 times a second while it snows, twice a second for the
// stars alone, once a minute with reduce motion, and not at all while out of
// sight. Takes no pointer events.
class NightSky : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal winter READ winter WRITE setWinter NOTIFY winterChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // A soft light laid over the sky, its stars and its snow (a screen's own
    // glow, drawn here so the snow under it costs no more): see RadialGlow.
    // None while `glowRadius` is 0.
    Q_PROPERTY(QPointF glowCentre READ glowCentre WRITE setGlowCentre NOTIFY glowChanged)
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowChanged)
    Q_PROPERTY(qreal glowFocalRadius READ glowFocalRadius WRITE setGlowFocalRadius NOTIFY glowChanged)
    Q_PROPERTY(QColor glowInnerColor READ glowInnerColor WRITE setGlowInnerColor NOTIFY glowChanged)
    Q_PROPERTY(QColor glowMiddleColor READ glowMiddleColor WRITE setGlowMiddleColor NOTIFY glowChanged)
public:
    // The tiles' side in device pixels.
    static constexpr int kTile = 48;

    explicit NightSky(QQuickItem* parent = nullptr);

    qreal winter() const { return m_winter; }
    void setWinter(qreal winter);
    bool reduceMotion() const;
    void setReduceMotion(bool reduceMotion);
    QPointF glowCentre() const { return m_glow.centre; }
    void setGlowCentre(QPointF centre) { setGlow(m_glow.centre, centre); }
    qreal glowRadius() const { return m_glow.radius; }
    void setGlowRadius(qreal radius) { setGlow(m_glow.radius, radius); }
    qreal glowFocalRadius() const { return m_glow.focalRadius; }
    void setGlowFocalRadius(qreal radius) { setGlow(m_glow.focalRadius, radius); }
    QColor glowInnerColor() const { return m_glow.inner; }
    void setGlowInnerColor(const QColor& color) { setGlow(m_glow.inner, color); }
    QColor glowMiddleColor() const { return m_glow.middle; }
    void setGlowMiddleColor(const QColor& color) { setGlow(m_glow.middle, color); }

    // Whether frames are being drawn now (once a minute with reduce motion).
    bool isAnimating() const;
    // How many tiles the frames so far painted (all of them on the first).
    int paintedTiles() const { return m_paintedTiles; }

signals:
    void winterChanged();
    void glowChanged();
    void reduceMotionChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // A picture laid at whole device pixels, at an opacity of 1 to 255.
    struct Placed {
        int picture = -1;
        QRect rect;
        int alpha = 0;
        bool operator==(const Placed&) const = default;
    };

    template <typename T> void setGlow(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        emit glowChanged();
        invalidate();
    }
    void invalidate();
    void followShelters();
    void place(double t, QSizeF size, std::vector<Placed>& out) const;
    // `over`: the pictures laid over the tile, back to front.
    QImage paintArea(int index, QRect area, const std::vector<const Placed*>& over);

    qreal m_winter = 0;
    RadialGlow::Light m_glow;
    FramePacer* m_pacer;
    QMetaObject::Connection m_frameHook;

    // Drawing state, read and written while the scene is synchronised.
    bool m_invalid = true;
    qreal m_dpr = 0;
    QSize m_pixels;
    QImage m_still;
    QImage m_glowPicture; // none without a glow
    std::vector<QImage> m_bareTiles; // each tile without stars and snow
    // A tile's picture to paint in, and where it differs from the bare tile.
    struct TilePicture {
        QImage image;
        std::vector<QRect> drawnOver;
    };
    std::vector<std::array<TilePicture, 2>> m_tilePictures; // each tile's two, in turn
    QList<QImage> m_pictures; // the stars', then the snow's, at 1 pixel a unit
    int m_snowBase = 0;
    std::vector<Placed> m_drawn;
    QImage m_scratch; // a tile's stars and snow before the glow
    QRegion m_drawnShelter;
    int m_paintedTiles = 0;
};
