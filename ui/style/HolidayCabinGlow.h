#pragma once

#include "WinterDecoration.h"

// A warm light with rising puffs of smoke behind the house picture: `side`
// is the picture's edge; the item is that square, centred on the house.
// Up to 30 frames a second; with reduce motion the two lights stand still
// and there is no smoke.
class HolidayCabinGlow : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidayCabinGlow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};
