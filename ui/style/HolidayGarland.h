#pragma once

#include "WinterDecoration.h"

// A sagging string of coloured glass bulbs with two sprigs of holly, hung
// along the top of a window: a band 54 points high, up to 24 frames a second.
class HolidayGarland : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidayGarland(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};
