#pragma once

#include "WinterDecoration.h"

// The winter layer of the night sky: a faint cold glow at the top and the
// bottom and 78 falling flakes (the still far and middle flakes with reduce
// motion). Up to 45 frames a second.
class HolidaySnowfall : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidaySnowfall(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};
