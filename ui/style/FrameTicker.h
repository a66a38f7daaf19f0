#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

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
    // twinkle and fall by a few points a frame. On the software renderer a
    // frame of the window in season costs several milliseconds of CPU
    // however little changed, so each frame a second costs most of a
    // percent of a core: faster would cost more than it shows. A slower
    // rate is every n-th tick: the decorations that twinkle ask for 4, so
    // their frames fall on the snow's.
    static constexpr int kFramesPerSecond = 8;

    static FrameTicker& shared();

    // Asks `item` to draw again on every tick, or every n-th tick for a
    // rate below the clock's, until unsubscribed (or destroyed).
    void subscribe(QQuickItem* item, int framesPerSecond);
    // Calls `tick` on those ticks instead, until `owner` is unsubscribed (or
    // destroyed).
    void subscribe(QObject* owner, int framesPerSecond, std::function<void()> tick);
    void unsubscribe(QObject* owner);
    bool isSubscribed(const QObject* owner) const;

private:
    struct Subscriber {
        int every = 1;
        std::function<void()> tick;
    };

    FrameTicker();
    void tick();

    QTimer m_timer;
    QHash<QObject*, Subscriber> m_subscribers;
    quint64 m_ticks = 0;
};

// Something drawn by QML that moves with the decorations: `ticked` comes on
// the shared clock's ticks at `framesPerSecond` while `running`, so what it
// changes is drawn in the decorations' frames instead of frames of its own.
//
//     FrameClock { running: DrawingGate.allowed; onTicked: bob = ... }
class FrameClock : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int framesPerSecond READ framesPerSecond WRITE setFramesPerSecond NOTIFY framesPerSecondChanged)
public:
    explicit FrameClock(QQuickItem* parent = nullptr);
    ~FrameClock() override;

    bool isRunning() const { return m_running; }
    void setRunning(bool running);
    int framesPerSecond() const { return m_framesPerSecond; }
    void setFramesPerSecond(int framesPerSecond);

signals:
    void ticked();
    void runningChanged();
    void framesPerSecondChanged();

private:
    void follow();

    bool m_running = false;
    int m_framesPerSecond = FrameTicker::kFramesPerSecond;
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
