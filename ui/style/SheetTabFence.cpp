#include "SheetTabFence.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool inside(const QQuickItem* scope, const QQuickItem* item)
{
    return item && item != scope && scope->isAncestorOf(item);
}

// The open sheets, in the order they opened.
QList<QPointer<SheetTabFence>>& openFences()
{
    static QList<QPointer<SheetTabFence>> fences;
    return fences;
}

} // namespace

bool SheetTabFence::covers(const QQuickItem* item)
{
    const QList<QPointer<SheetTabFence>>& fences = openFences();
    // The last opened sheet the item is in; what opened after it lies over it.
    qsizetype own = -1;
    for (qsizetype i = 0; i < fences.size(); ++i)
        if (fences.at(i) && fences.at(i)->m_scope && inside(fences.at(i)->m_scope, item))
            own = i;
    for (qsizetype i = own + 1; i < fences.size(); ++i) {
        const QQuickItem* scope = fences.at(i) ? fences.at(i)->m_scope.data() : nullptr;
        const QQuickItem* beneath = scope ? scope->parentItem() : nullptr;
        if (beneath && beneath->isAncestorOf(item) && !inside(scope, item) && item != scope)
            return true;
    }
    return false;
}

SheetTabFence::SheetTabFence(QObject* parent)
    : QObject(parent)
{
}

SheetTabFence::~SheetTabFence()
{
    openFences().removeAll(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

void SheetTabFence::setScope(QQuickItem* scope)
{
    if (m_scope == scope)
        return;
    if (m_scope)
        disconnect(m_scope, &QQuickItem::windowChanged, this, &SheetTabFence::rewatch);
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &QQuickItem::windowChanged, this, &SheetTabFence::rewatch);
    rewatch();
    emit scopeChanged();
}

void SheetTabFence::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    openFences().removeAll(this);
    if (active)
        openFences().append(this);
    rewatch();
    emit activeChanged();
}

void SheetTabFence::rewatch()
{
    QQuickWindow* window = m_active && m_scope ? m_scope->window() : nullptr;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, &QQuickWindow::activeFocusItemChanged, this, nullptr);
    }
    m_window = window;
    // Checked once the change has settled: a sheet hands the keys on in
    // steps (closing, then giving them back).
    if (m_window)
        connect(m_window, &QQuickWindow::activeFocusItemChanged, this,
            [this] { QTimer::singleShot(0, this, &SheetTabFence::keepKeysInside); });
    // Installed anew each time a sheet opens, so the newest sheet's fence
    // runs first.
    if (m_window)
        m_window->installEventFilter(this);
}

QQuickItem* SheetTabFence::step(QQuickItem* scope, QQuickItem* from, bool forward)
{
    if (!scope)
        return nullptr;
    // The window's focus chain is a ring; walking it from any point meets
    // the scope's controls in order. The bound only guards a chain that
    // never comes back to where it started.
    QQuickItem* start = inside(scope, from) ? from : scope;
    QQuickItem* item = start;
    for (int i = 0; i < 10000; ++i) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == start)
            break;
        if (inside(scope, item))
            return item;
    }
    return inside(scope, from) ? from : nullptr;
}

bool SheetTabFence::isTopmost() const
{
    if (!m_active || !m_scope || !m_scope->isVisible())
        return false;
    const QList<QPointer<SheetTabFence>>& fences = openFences();
    for (qsizetype i = fences.size() - 1; i >= 0; --i) {
        const SheetTabFence* fence = fences.at(i);
        if (fence && fence->m_window == m_window && fence->m_scope && fence->m_scope->isVisible())
            return fence == this;
    }
    return false;
}

bool SheetTabFence::strayKeys(const QQuickItem* focused) const
{
    return !focused || focused == m_window->contentItem() || covers(focused);
}

void SheetTabFence::keepKeysInside()
{
    if (!m_window || !isTopmost() || !strayKeys(m_window->activeFocusItem()))
        return;
    if (QQuickItem* first = step(m_scope, nullptr, true))
        first->forceActiveFocus(m_keysLast ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

bool SheetTabFence::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        m_keysLast = false;
    if (event->type() != QEvent::KeyPress || !m_active || !m_scope || !m_scope->isVisible())
        return QObject::eventFilter(watched, event);
    m_keysLast = true;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QObject::eventFilter(watched, event);
    QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
    // Only a key meant for this sheet (or for the sheet itself, before any
    // of its controls took the keyboard, or left on what it covers); a
    // sheet over this one has its own fence.
    const bool stray = m_window && isTopmost() && strayKeys(focused);
    if (focused != m_scope && !inside(m_scope, focused) && !stray)
        return QObject::eventFilter(watched, event);
    if (stray)
        focused = nullptr;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    QQuickItem* next = step(m_scope, focused, forward);
    if (next && next != focused)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
