/*
 * Runs animated decorations from one timer. FrameTicker counts ticks and calls the subscribers
 * whose interval divides the count; the timer runs only while someone is subscribed. FrameClock
 * passes those ticks on to QML as a signal, while FramePacer subscribes its item or takes it off
 * as its DrawingGate, reduce motion and the `shown` callback decide.
 */
#include "FrameTicker.h"

#include "DrawingGate.h"

#include "platform/ReduceMotion.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <vector>

FrameTicker& FrameTicker::shared()
{
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::FrameTicker()
{
    // 1000 / 8 gives 125 ms between ticks.
    m_timer.setInterval(1000 / kFramesPerSecond);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::subscribe(QQuickItem* item, int framesPerSecond)
{
    subscribe(item, framesPerSecond, [item] { item->update(); });
}

void FrameTicker::subscribe(QObject* owner, int framesPerSecond, std::function<void()> tick)
{
    // Turns the rate into a tick interval: 4 a second gives 8 / 4 = 2, and 3 gives 2.67, rounded
    // to 3. Rates above 8 end at 1, and 0 or less counts as 1 a second, so every 8th tick.
    const int every = std::max(1, int(std::lround(double(kFramesPerSecond) / std::max(1, framesPerSecond))));
    // Subscribing again only replaces the rate and the callback; the connection to destroyed is
    // made once.
    if (!m_subscribers.contains(owner))
        connect(owner, &QObject::destroyed, this, [this, owner] { unsubscribe(owner); });
    m_subscribers.insert(owner, Subscriber { every, std::move(tick) });
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameTicker::unsubscribe(QObject* owner)
{
    if (!m_subscribers.remove(owner))
        return;
    disconnect(owner, &QObject::destroyed, this, nullptr);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

bool FrameTicker::isSubscribed(const QObject* owner) const
{
    return m_subscribers.contains(const_cast<QObject*>(owner));
}

void FrameTicker::tick()
{
    ++m_ticks;
    // A tick may subscribe, unsubscribe or destroy others (QML reacting to
    // it): each is looked up again when its turn comes.
    std::vector<QPointer<QObject>> due;
    for (auto it = m_subscribers.cbegin(); it != m_subscribers.cend(); ++it) {
        // Counting on the shared m_ticks, rather than from the moment of subscribing, makes equal
        // rates fall on the same ticks.
        if (m_ticks % quint64(it->every) == 0)
            due.emplace_back(it.key());
    }
    for (const QPointer<QObject>& owner : due) {
        const auto it = owner ? m_subscribers.constFind(owner.data()) : m_subscribers.cend();
        if (it != m_subscribers.cend())
            it->tick();
    }
}

FrameClock::FrameClock(QQuickItem* parent)
    : QQuickItem(parent)
{
}

FrameClock::~FrameClock() { FrameTicker::shared().unsubscribe(this); }

void FrameClock::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    follow();
    emit runningChanged();
}

void FrameClock::setFramesPerSecond(int framesPerSecond)
{
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    follow();
    emit framesPerSecondChanged();
}

void FrameClock::follow()
{
    if (m_running)
        FrameTicker::shared().subscribe(this, m_framesPerSecond, [this] { emit ticked(); });
    else
        FrameTicker::shared().unsubscribe(this);
}

// Nothing is subscribed here: isShown() stays false until refresh() first runs, by a direct call
// or after a change of the gate or of reduce motion.
FramePacer::FramePacer(QQuickItem* item, int framesPerSecond, std::function<bool()> shown)
    : QObject(item)
    , m_item(item)
    , m_framesPerSecond(framesPerSecond)
    , m_shownNow(std::move(shown))
    , m_reduceMotion(platform::ReduceMotion::shared().enabled())
    , m_gate(new DrawingGate(item, this))
{
    connect(&platform::ReduceMotion::shared(), &platform::ReduceMotion::enabledChanged, this,
        [this] { setReduceMotion(platform::ReduceMotion::shared().enabled()); });
    connect(&m_minute, &QTimer::timeout, item, &QQuickItem::update);
    connect(m_gate, &DrawingGate::allowedChanged, this, &FramePacer::refresh);
}

void FramePacer::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
    refresh();
}

void FramePacer::setFramesPerSecond(int framesPerSecond)
{
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    // Only an item already on the ticker is subscribed again; otherwise the new rate waits for
    // refresh().
    if (FrameTicker::shared().isSubscribed(m_item))
        FrameTicker::shared().subscribe(m_item, m_framesPerSecond);
}

bool FramePacer::isAnimating() const { return m_minute.isActive() || FrameTicker::shared().isSubscribed(m_item); }

void FramePacer::refresh()
{
    const bool shown = m_shownNow();
    if (shown != m_shown) {
        m_shown = shown;
        emit shownChanged();
    }
    const bool seen = m_gate->isAllowed() && m_item->window();
    if (shown && seen && !m_reduceMotion)
        FrameTicker::shared().subscribe(m_item, m_framesPerSecond);
    else
        FrameTicker::shared().unsubscribe(m_item);
    // The ticker and the minute timer exclude each other, since one needs reduce motion off and
    // the other on. A refresh in this state starts the minute again from zero.
    if (shown && seen && m_reduceMotion)
        m_minute.start(60 * 1000);
    else
        m_minute.stop();
    // Back in sight the picture is brought up to date at once.
    if (seen)
        m_item->update();
}
