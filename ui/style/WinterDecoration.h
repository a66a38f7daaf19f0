#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FramePacer;

// What every winter decoration shares: it draws only while the winter look
// is active, repaints at its own frame rate while it can be seen (once a
// minute with reduce motion, when it stands still), not at all while its
// window is out of sight, and never takes pointer events. It makes its own
// scene graph nodes.
class WinterDecoration : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the winter decorations")
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
public:
    explicit WinterDecoration(int framesPerSecond, QQuickItem* parent = nullptr);

    bool reduceMotion() const;
    void setReduceMotion(bool reduceMotion);
    // In season, the switch on, and on screen.
    bool isShown() const;
    // Whether frames are being drawn now (once a minute with reduce motion).
    bool isAnimating() const;

signals:
    void reduceMotionChanged();
    void shownChanged();

protected:
    // Seconds since 2001-01-01 UTC, from the injectable clock.
    double frameTime() const;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    FramePacer* m_pacer;
};
