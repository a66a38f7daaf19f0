#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The spring behind each glass control's lens or thumb: a position and an
// elevation, stepped semi-implicitly by one 120 Hz timer that runs only while
// something moves. The segmented bar adds the stretch and skew of a fast lens.
// Time comes from an injectable clock (seconds) so tests step it by hand.
class GlassSpring : public QObject {
    Q_OBJECT
public:
    enum class Kind { SegmentBar, Toggle, List };

    struct Constants {
        double freeK, freeC, dragK, dragC;
        double liftK, liftC, dropK, dropC; // elevation: target above 0.5, else
        double elevationCap, positionTolerance, velocityTolerance;
    };
    static Constants constants(Kind kind);

    using ClockFunction = std::function<double()>;

    explicit GlassSpring(Kind kind, QObject* parent = nullptr);

    void setClock(ClockFunction clock);
    double now() const { return m_clock(); }

    double current = 0, target = 0, velocity = 0;
    double elevation = 0, targetElevation = 0, elevationVelocity = 0;
    double stretch = 0, skew = 0;
    bool dragging = false;

    // Starts the timer unless it already runs; the first step measures from now.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // Places everything at its targets at once, as with reduce motion.
    void snap();
    // Towards the targets: at once with reduce motion, else by the timer.
    void animate(bool reduceMotion);
    // One step; returns false once the spring has settled (the timer stops).
    bool step();

    Kind kind() const { return m_kind; }

signals:
    // After every step and every snap: the owner redraws.
    void moved();

private:
    Kind m_kind;
    Constants m_constants;
    ClockFunction m_clock;
    double m_lastTick = 0;
    QTimer m_timer;
};
