#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FramePacer;
class QPainter;

// An animated decoration drawn as a few small pictures (sprites) that move,
// turn, scale and fade: the pictures are drawn once, and a frame only moves
// them, so each frame touches the pixels of the sprites that changed and
// nothing else, which is what the software renderer pays for. Frames come at
// the decoration's own rate while it can be seen, once a minute with reduce
// motion (when it stands still), and not at all while its window is out of
// sight. Takes no pointer events.
class SpriteDecoration : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the animated decorations")
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    // Draws the frame's sprites into one picture shown as one node, instead
    // of a node per sprite. A frame where many sprites change then costs the
    // software renderer one rectangle to repaint, not one per sprite (its
    // cost grows with the rectangles times the nodes under them), for a
    // composition of the decoration's own area on the CPU.
    Q_PROPERTY(
        bool drawnAsOnePicture READ isDrawnAsOnePicture WRITE setDrawnAsOnePicture NOTIFY drawnAsOnePictureChanged)
public:
    struct Sprite {
        int image = 0;
        QPointF centre;
        double opacity = 1;
        double scale = 1;
        double rotation = 0; // degrees
    };

    // `winterOnly`: drawn only while the winter look is active.
    SpriteDecoration(int framesPerSecond, bool winterOnly, QQuickItem* parent = nullptr);

    bool reduceMotion() const;
    void setReduceMotion(bool reduceMotion);
    bool isShown() const;
    bool isDrawnAsOnePicture() const { return m_onePicture; }
    void setDrawnAsOnePicture(bool onePicture);
    // Whether frames are being drawn now (once a minute with reduce motion).
    bool isAnimating() const;

    // The frame of now, drawn with a painter (pictures and tests).
    void paint(QPainter* painter);

signals:
    void reduceMotionChanged();
    void shownChanged();
    void drawnAsOnePictureChanged();

protected:
    // The sprites' pictures for a device pixel ratio, each centred on its
    // sprite's centre (its size in points is its pixel size over the ratio).
    // Made again after a resize or invalidatePictures().
    virtual QList<QImage> pictures(qreal dpr) const = 0;
    // The sprites at `t` seconds since 2001-01-01 UTC, back to front.
    virtual void frame(double t, QList<Sprite>& sprites) const = 0;

    void invalidatePictures();
    // A picture of `size` points for `dpr`, transparent, with a painter
    // whose origin is its centre.
    static QImage canvas(QSizeF size, qreal dpr);

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool m_winterOnly;
    bool m_picturesChanged = true;
    bool m_onePicture = false;
    FramePacer* m_pacer;
};
