#include "WinterDecoration.h"

#include "SnowParticles.h"
#include "WinterTheme.h"

#include "platform/ReduceMotion.h"

#include <algorithm>

WinterDecoration::WinterDecoration(int framesPerSecond, QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_framesPerSecond(framesPerSecond)
{
    setAcceptedMouseButtons(Qt::NoButton);
    // The desktop's setting, followed while it changes; a view may still set its own.
    m_reduceMotion = platform::ReduceMotion::shared().enabled();
    connect(&platform::ReduceMotion::shared(), &platform::ReduceMotion::enabledChanged, this,
        [this] { setReduceMotion(platform::ReduceMotion::shared().enabled()); });
    setAcceptHoverEvents(false);
    connect(&m_frames, &QTimer::timeout, this, [this] { update(); });
    connect(&WinterTheme::shared(), &WinterTheme::activeChanged, this, &WinterDecoration::refresh);
    refresh();
}

void WinterDecoration::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
    refresh();
}

bool WinterDecoration::isShown() const { return WinterTheme::shared().isActive(); }

double WinterDecoration::frameTime() const { return snowparticles::referenceSeconds(); }

QColor WinterDecoration::withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

void WinterDecoration::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        refresh();
}

void WinterDecoration::refresh()
{
    const bool shown = isShown();
    if (shown != m_shown) {
        m_shown = shown;
        emit shownChanged();
    }
    m_frames.setInterval(m_reduceMotion ? 60 * 1000 : 1000 / m_framesPerSecond);
    if (shown && isVisible() && window())
        m_frames.start();
    else
        m_frames.stop();
    update();
}
