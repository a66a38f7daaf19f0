#pragma once

#include "SpriteDecoration.h"

#include <QList>

// The fixed field of 26 faint stars over the window's sky. The stars come
// from a seeded generator, so every run shows the same sky; they twinkle
// slowly (twice a second, once a minute with reduce motion), each star its
// own small picture, so a twinkle touches a few pixels and not the sky.
class NightSkyStars : public SpriteDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    struct Spec {
        double x;
        double y;
        double size;
        double speed;
        double phase;
        bool warm;
    };

    explicit NightSkyStars(QQuickItem* parent = nullptr);

    static const QList<Spec>& specs();
    // A star's opacity at `t` seconds since 2001-01-01 UTC.
    static double opacityAt(const Spec& star, double t, bool reduceMotion);
    // The stars' pictures, and where they are and how bright at `t` over a
    // sky of `size` (for a sky that draws them itself).
    static QList<QImage> starPictures(qreal dpr);
    static void starSprites(double t, QSizeF size, bool reduceMotion, QList<Sprite>& sprites);

protected:
    QList<QImage> pictures(qreal dpr) const override;
    void frame(double t, QList<Sprite>& sprites) const override;
};
