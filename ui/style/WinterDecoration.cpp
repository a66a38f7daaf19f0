/*
 * Joins a Quick item to a FramePacer, which asks WinterTheme through a callback whether the look
 * is active. The pacer has to be told when to look again: at the end of construction, when the
 * active flag flips, and when the item's visibility or window changes. Its signals are passed on
 * as the item's own.
 */
#include "WinterDecoration.h"

#include "FrameTicker.h"
#include "StyleTime.h"
#include "WinterTheme.h"

WinterDecoration::WinterDecoration(int framesPerSecond, QQuickItem* parent)
    : QQuickItem(parent)
    , m_pacer(new FramePacer(this, framesPerSecond, [] { return WinterTheme::shared().isActive(); }))
{
    // Without this flag Qt Quick never asks the item for scene graph nodes.
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(m_pacer, &FramePacer::reduceMotionChanged, this, &WinterDecoration::reduceMotionChanged);
    connect(m_pacer, &FramePacer::shownChanged, this, &WinterDecoration::shownChanged);
    connect(&WinterTheme::shared(), &WinterTheme::activeChanged, m_pacer, &FramePacer::refresh);
    m_pacer->refresh();
}

bool WinterDecoration::reduceMotion() const { return m_pacer->reduceMotion(); }

void WinterDecoration::setReduceMotion(bool reduceMotion) { m_pacer->setReduceMotion(reduceMotion); }

bool WinterDecoration::isShown() const { return WinterTheme::shared().isActive(); }

bool WinterDecoration::isAnimating() const { return m_pacer->isAnimating(); }

double WinterDecoration::frameTime() const { return styletime::referenceSeconds(); }

void WinterDecoration::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        m_pacer->refresh();
}
