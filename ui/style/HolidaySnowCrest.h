#pragma once

#include "WinterDecoration.h"

// A living cap of snow over a button. The item is the button's canvas: it
// reaches 30 points beyond the button at each side, 34 above and 98 below
// (place it at x -30, y -34 of the button and 60 wider, 132 taller). Any
// change of `trigger` shakes snow off both corners for 2.2 seconds. Drawn 8
// times a second: the cap builds up over seconds, and the whole canvas is
// painted again each frame.
class HolidaySnowCrest : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
public:
    explicit HolidaySnowCrest(QQuickItem* parent = nullptr);

    bool trigger() const { return m_trigger; }
    void setTrigger(bool trigger);
    double shakeTimestamp() const { return m_shakeTimestamp; }

    void paint(QPainter* painter) override;

signals:
    void triggerChanged();

private:
    bool m_trigger = false;
    double m_shakeTimestamp = -1000;
};
