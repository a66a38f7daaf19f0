#pragma once

#include "SpriteDecoration.h"

#include <QMetaObject>
#include <QRegion>

// The snow of the night sky's winter layer: 78 falling flakes (the still far
// and middle flakes with reduce motion), 8 frames a second (the far and
// middle flakes fall two to six points a frame, and the software renderer
// pays less than a fifth of what it would at 45), each flake a small picture
// that only moves and fades. No flake falls behind a glass
// surface of the window (see SnowShelter): one that would touch the glass is
// left out until it has passed.
class HolidaySnowfall : public SpriteDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidaySnowfall(QQuickItem* parent = nullptr);

    // The flakes' pictures, and where the flakes are at `t` over a sky of
    // `size`, none showing over `sheltered` (for a sky that draws them
    // itself).
    static QList<QImage> snowPictures(qreal dpr);
    static void snowSprites(double t, QSizeF size, bool reduceMotion, const QRegion& sheltered, QList<Sprite>& sprites);

protected:
    QList<QImage> pictures(qreal dpr) const override;
    void frame(double t, QList<Sprite>& sprites) const override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Drawn again when a surface moved, appeared or left since the last
    // frame: with reduce motion nothing else would for a minute.
    void followShelters();

    mutable QRegion m_drawnShelter;
    QMetaObject::Connection m_frameHook;
};
