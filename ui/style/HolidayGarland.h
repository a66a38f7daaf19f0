#pragma once

#include "SpriteDecoration.h"

// A sagging string of coloured glass bulbs with two sprigs of holly, hung
// along the top of a window: a band 54 points high. The wire and the holly
// are drawn once; a frame only sets how brightly each bulb and its glow
// shine, 4 times a second, which a twinkle of three seconds needs.
class HolidayGarland : public SpriteDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidayGarland(QQuickItem* parent = nullptr);

    // The twinkle is shown in steps this fine: finer than the eye follows
    // on a bulb of a few points.
    static constexpr double kTwinkleStep = 0.06;

protected:
    QList<QImage> pictures(qreal dpr) const override;
    void frame(double t, QList<Sprite>& sprites) const override;
};
