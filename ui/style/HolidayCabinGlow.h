#pragma once

#include "SpriteDecoration.h"

// A warm light with rising puffs of smoke behind the house picture: `side`
// is the picture's edge; the item is that square, centred on the house.
// 4 frames a second (soft puffs that rise a few points a frame); with reduce
// motion the two lights stand still and there is no smoke. The lights are
// drawn once: a frame fades the warm one in the steps a pixel can show and
// moves the puffs.
class HolidayCabinGlow : public SpriteDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidayCabinGlow(QQuickItem* parent = nullptr);

protected:
    QList<QImage> pictures(qreal dpr) const override;
    void frame(double t, QList<Sprite>& sprites) const override;
};
