/*
 * Works out whether an item can be seen and signals when that changes. Gates in one window share a
 * single WindowSight, which merges the window's own signals, expose events, cover changes and
 * session changes into one `changed`. That signal, like a change of the item's visibility or
 * window, leads to refresh(), which asks windowSeen() afresh and emits only when the answer
 * differs.
 */
#include "DrawingGate.h"

#include "platform/SessionActivityMonitor.h"
#include "platform/WindowCover.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// One per window, told of every change to what the window shows: its
// visibility, its exposure and the screen lock.
class WindowSight : public QObject {
    Q_OBJECT
public:
    explicit WindowSight(QQuickWindow* window)
        : QObject(window)
    {
        setObjectName(QStringLiteral("windowSight"));
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &WindowSight::changed);
        connect(window, &QWindow::visibleChanged, this, &WindowSight::changed);
        auto& session = platform::SessionActivityMonitor::shared();
        for (auto signal :
            { &platform::SessionActivityMonitor::screenLocked, &platform::SessionActivityMonitor::screenUnlocked,
                &platform::SessionActivityMonitor::sessionBecameActive,
                &platform::SessionActivityMonitor::sessionBecameInactive })
            connect(&session, signal, this, &WindowSight::changed);
        // The cover signal names the window it is about, so changes to other windows are dropped
        // here.
        connect(&platform::WindowCover::shared(), &platform::WindowCover::coverChanged, this, [this](QWindow* w) {
            if (w == parent())
                emit changed();
        });
    }

    // Finds the sight by object name among the window's direct children, or creates it. The window
    // is its parent and so deletes it.
    static WindowSight* of(QQuickWindow* window)
    {
        if (auto* sight = window->findChild<WindowSight*>(QStringLiteral("windowSight"), Qt::FindDirectChildrenOnly))
            return sight;
        return new WindowSight(window);
    }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt has taken the new exposure over before its event is delivered.
        if (event->type() == QEvent::Expose) {
            // Only a window that was shown has a native window to follow.
            platform::WindowCover::shared().watch(static_cast<QWindow*>(watched));
            emit changed();
        }
        return QObject::eventFilter(watched, event);
    }
};

QQuickItem* nearestItem(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(o))
            return item;
    }
    return nullptr;
}

} // namespace

DrawingGate::DrawingGate(QQuickItem* item, QObject* parent)
    : QObject(parent)
    , m_item(item)
{
    if (!item)
        return;
    connect(item, &QQuickItem::windowChanged, this, &DrawingGate::follow);
    connect(item, &QQuickItem::visibleChanged, this, &DrawingGate::refresh);
    // The item may already be in a window, and windowChanged would not tell of that.
    follow(item->window());
}

DrawingGate* DrawingGate::qmlAttachedProperties(QObject* object)
{
    return new DrawingGate(nearestItem(object), object);
}

bool DrawingGate::windowSeen(const QQuickWindow* window)
{
    if (!window || !window->isVisible() || !window->isExposed())
        return false;
    if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
        return false;
    if (platform::WindowCover::shared().isFullyCovered(window))
        return false;
    const auto& session = platform::SessionActivityMonitor::shared();
    // An unknown session state counts as active, so drawing does not stop where the session cannot
    // be asked.
    return !session.isScreenLocked() && session.isSessionActive().value_or(true);
}

void DrawingGate::follow(QQuickWindow* window)
{
    // Drops the hook to the old window first; otherwise its changes would go on calling refresh().
    // With no window, windowSeen() gets null and the gate closes.
    disconnect(m_windowHook);
    if (window)
        m_windowHook = connect(WindowSight::of(window), &WindowSight::changed, this, &DrawingGate::refresh);
    refresh();
}

void DrawingGate::refresh()
{
    // A null item, also one destroyed since, leaves the gate open.
    const bool allowed = !m_item || (m_item->isVisible() && windowSeen(m_item->window()));
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    emit allowedChanged();
}

#include "DrawingGate.moc"
