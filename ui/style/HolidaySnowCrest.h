#pragma once

#include "PictureBands.h"
#include "WinterDecoration.h"

class QPainter;

// A living cap of snow over a button. The item is the button's canvas: it
// reaches 30 points beyond the button at each side, 34 above and 98 below
// (place it at x -30, y -34 of the button and 60 wider, 132 taller). Any
// change of `trigger` shakes snow off both corners for 2.2 seconds. Drawn 4
// times a second: the cap builds up over seconds.
//
// Most of the canvas is empty most of the time (below the button only while
// snow slides off), and the software renderer repaints, under and over it,
// every pixel of what a frame hands it. So a frame is drawn in bands of at
// most 64 device rows, each only as wide and tall as what it holds now; a
// band left empty has no node, and a band whose picture is what it was is
// left alone, so the renderer repaints nothing there.
class HolidaySnowCrest : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
public:
    // The bands' height in device pixels (see PictureBands).
    static constexpr int kBandPixels = PictureBands::kBandPixels;

    explicit HolidaySnowCrest(QQuickItem* parent = nullptr);

    bool trigger() const { return m_trigger; }
    void setTrigger(bool trigger);
    double shakeTimestamp() const { return m_shakeTimestamp; }
    // How many band pictures the frames so far made (a band's picture is
    // made again only where it changed).
    int paintedBands() const { return m_paintedBands; }

    // The frame of now over the whole canvas, in the item's points
    // (pictures and tests).
    void paint(QPainter* painter) const;

signals:
    void triggerChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    bool m_trigger = false;
    double m_shakeTimestamp = -1000;
    int m_paintedBands = 0;
};
