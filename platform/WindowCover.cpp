/*
 * Tracks which windows are wholly hidden behind others, so that drawing can stop for them, by
 * listening for X visibility events on a connection of its own beside Qt's. Watching a window
 * opens that connection on first use and asks the server for the window's events; a socket
 * notifier then hands them to the reader, which updates the shared table and signals each change.
 * Without X, or once the connection is lost, every window counts as visible.
 */
#include "WindowCover.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcWindowCover, "com.quorvanel.WindowCover")

namespace platform {

WindowCover& WindowCover::shared()
{
    static auto* cover = new WindowCover;
    return *cover;
}

WindowCover::WindowCover() = default;

WindowCover::~WindowCover()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool WindowCover::connectToX()
{
    if (m_triedX)
        return m_connection;
    // Set before the attempt, so a failure is final: later calls return the null connection
    // without trying or logging again.
    m_triedX = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        // xcb reports failure through an error state on a non-null connection, which still has to
        // be released.
        if (c)
            xcb_disconnect(c);
        qCWarning(lcWindowCover) << "No X display: a covered window keeps drawing";
        return false;
    }
    m_connection = c;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowCover::readEvents);
    return true;
}

void WindowCover::watch(QWindow* window)
{
    if (!window || !window->handle() || !connectToX())
        return;
    const auto id = quint32(window->winId());
    auto found = m_windows.find(id);
    // An id found with a different window falls through, and the insert below replaces the stale
    // entry.
    if (found != m_windows.end() && found->window == window)
        return;
    m_windows.insert(id, { window, false });
    connect(window, &QObject::destroyed, this, [this, id] { m_windows.remove(id); });
    // X keeps event masks per client, so this selection leaves the one Qt made on its own
    // connection untouched.
    const uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &mask);
    // xcb only queues the request; unflushed, it could sit in the buffer and no events would come.
    xcb_flush(m_connection);
}

bool WindowCover::isFullyCovered(const QWindow* window) const
{
    if (!window || !window->handle())
        return false;
    const auto found = m_windows.constFind(quint32(window->winId()));
    return found != m_windows.cend() && found->window == window && found->covered;
}

void WindowCover::readEvents()
{
    if (!m_connection)
        return;
    QList<QWindow*> changed;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client: 0x8f and 0x0f both give 15,
        // VisibilityNotify.
        if ((ev->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
            const auto* visibility = reinterpret_cast<xcb_visibility_notify_event_t*>(ev);
            auto found = m_windows.find(visibility->window);
            const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
            if (found != m_windows.end() && found->window && found->covered != covered) {
                found->covered = covered;
                changed.append(found->window);
            }
        }
        // Errors (a window gone before we asked) need nothing: its entry
        // leaves with the window.
        std::free(ev);
    }
    if (xcb_connection_has_error(m_connection)) {
        // Every window then counts as seen again, the safe side.
        qCWarning(lcWindowCover) << "Lost the X display";
        delete m_notifier;
        m_notifier = nullptr;
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        for (auto& watched : m_windows) {
            if (watched.covered && watched.window)
                changed.append(watched.window);
        }
        // Cleared before the signals go out, so a slot that asks isFullyCovered already gets
        // false.
        m_windows.clear();
    }
    for (QWindow* window : changed)
        emit coverChanged(window);
}

} // namespace platform
