#include "FrameTicker.h"

#include "DrawingGate.h"

#include "platform/ReduceMotion.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

FrameTicker& FrameTicker::shared()
{
    static FrameTicker ticker;
    return ticker;
}

FrameTicker::FrameTicker()
{
    m_timer.setInterval(1000 / kFramesPerSecond);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::subscribe(QQuickItem* item, int framesPerSecond)
{
    const int every = std::max(1, int(std::lround(double(kFramesPerSecond) / std::max(1, framesPerSecond))));
    if (!m_every.contains(item))
        connect(item, &QObject::destroyed, this, [this, item] { unsubscribe(item); });
    m_every.insert(item, every);
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameTicker::unsubscribe(QQuickItem* item)
{
    if (!m_every.remove(item))
        return;
    disconnect(item, &QObject::destroyed, this, nullptr);
    if (m_every.isEmpty())
        m_timer.stop();
}

bool FrameTicker::isSubscribed(const QQuickItem* item) const { return m_every.contains(const_cast<QQuickItem*>(item)); }

void FrameTicker::tick()
{
    ++m_ticks;
    for (auto it = m_every.cbegin(); it != m_every.cend(); ++it) {
        if (m_ticks % quint64(it.value()) == 0)
            it.key()->update();
    }
}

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
    if (shown && seen && m_reduceMotion)
        m_minute.start(60 * 1000);
    else
        m_minute.stop();
    // Back in sight the picture is brought up to date at once.
    if (seen)
        m_item->update();
}
