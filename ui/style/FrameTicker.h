#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QQuickItem;

// One clock for every animated decoration of the process. The frames of all
// decorations fall on the same ticks, so a window draws them together in one
// frame instead of one frame each; on the software renderer every frame has
// a cost of its own, whatever little changed.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    // The fastest any decoration is drawn: smooth for things that drift,
    // twinkle and fall by a few points a frame. Every frame costs the
    // software renderer a good part of a millisecond before it draws
    // anything, so faster would cost more than it shows.
    static constexpr int kFramesPerSecond = 16;

    static FrameTicker& shared();

    // Asks `item` to draw again on every tick, or every n-th tick for a
    // rate below the clock's, until unsubscribed (or destroyed).
    void subscribe(QQuickItem* item, int framesPerSecond);
    void unsubscribe(QQuickItem* item);
    bool isSubscribed(const QQuickItem* item) const;

private:
    FrameTicker();
    void tick();

    QTimer m_timer;
    QHash<QQuickItem*, int> m_every;
    quint64 m_ticks = 0;
};

class DrawingGate;

// When one animated decoration draws: on the shared clock while it is shown
// and can be seen, once a minute with reduce motion (when it stands still),
// never while out of sight or not shown. Follows the desktop's reduce motion
// setting until the view sets its own.
class FramePacer : public QObject {
    Q_OBJECT
public:
    // `shown`: whether the decoration has anything to show now.
    FramePacer(QQuickItem* item, int framesPerSecond, std::function<bool()> shown);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    bool isShown() const { return m_shown; }
    bool isAnimating() const;
    // A new rate for the frames while animating.
    void setFramesPerSecond(int framesPerSecond);
    // Looks again at what is shown and seen (the item's window or
    // visibility changed, or what `shown` reads).
    void refresh();

signals:
    void reduceMotionChanged();
    void shownChanged();

private:
    QQuickItem* m_item;
    int m_framesPerSecond;
    std::function<bool()> m_shownNow;
    bool m_reduceMotion = false;
    bool m_shown = false;
    QTimer m_minute;
    DrawingGate* m_gate;
};
