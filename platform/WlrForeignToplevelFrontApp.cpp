/*
 * Follows the compositor's toplevels over its own Wayland connection and reports which app is in
 * front and which windows open. The C listeners at the top get the object back from their data
 * pointer and forward to its methods. App id and activation gather in pending fields, and done
 * makes them current and triggers the reports. The constructor blocks for two round trips; after
 * that the socket notifier drives everything through dispatch().
 */
#include "WlrForeignToplevelFrontApp.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <cstring>

Q_LOGGING_CATEGORY(lcForeignToplevel, "com.quorvanel.WlrForeignToplevelFrontApp")

namespace platform {
namespace {

    using Self = WlrForeignToplevelFrontApp;

    void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        static_cast<Self*>(data)->onRegistryGlobal(registry, name, interface, version);
    }
    void registryGlobalRemove(void*, wl_registry*, uint32_t) { }
    // libwayland keeps a pointer to the listener and aborts on a null entry, so these tables are
    // static and ignored events still get an empty handler.
    const wl_registry_listener kRegistryListener { registryGlobal, registryGlobalRemove };

    void handleTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
    void handleAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId)
    {
        if (auto* t = static_cast<Self*>(data)->toplevel(handle))
            t->pendingAppId = QString::fromUtf8(appId);
    }
    void handleOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) { }
    void handleOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) { }
    void handleState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states)
    {
        auto* t = static_cast<Self*>(data)->toplevel(handle);
        if (!t)
            return;
        // Each event carries the full set of states, so a window that lost activation is known
        // only by the state being absent.
        t->pendingActivated = false;
        const auto* s = static_cast<const uint32_t*>(states->data);
        // The array size is in bytes: 8 bytes hold two states.
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                t->pendingActivated = true;
    }
    void handleDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) { static_cast<Self*>(data)->onDone(handle); }
    void handleClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
    {
        static_cast<Self*>(data)->onClosed(handle);
    }
    void handleParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) { }
    const zwlr_foreign_toplevel_handle_v1_listener kHandleListener { handleTitle, handleAppId, handleOutputEnter,
        handleOutputLeave, handleState, handleDone, handleClosed, handleParent };

    void managerToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
    {
        static_cast<Self*>(data)->onToplevel(handle);
    }
    void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1*) { static_cast<Self*>(data)->onFinished(); }
    const zwlr_foreign_toplevel_manager_v1_listener kManagerListener { managerToplevel, managerFinished };

} // namespace

WlrForeignToplevelFrontApp::WlrForeignToplevelFrontApp(QObject* parent)
    : FrontAppSource(parent)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // Blocks until the globals have been announced, so m_manager is set by now if the compositor
    // offers one.
    wl_display_roundtrip(m_display);
    if (!m_manager) {
        disconnectFromCompositor();
        return;
    }
    // The toplevels that exist now, with their state.
    wl_display_roundtrip(m_display);
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WlrForeignToplevelFrontApp::dispatch);
    // Only now, after the existing toplevels came in: onDone() marks those as announced without
    // reporting them as opened. reportActive() was silent until here too, hence the call that
    // follows.
    setReady(true);
    reportActive();
}

WlrForeignToplevelFrontApp::~WlrForeignToplevelFrontApp() { disconnectFromCompositor(); }

// Also runs on a half-built object and a second time from the destructor, so each pointer is
// checked or nulled. The notifier goes before the descriptor it watches is closed, and the proxies
// go before their display.
void WlrForeignToplevelFrontApp::disconnectFromCompositor()
{
    delete m_notifier;
    m_notifier = nullptr;
    for (auto it = m_toplevels.begin(); it != m_toplevels.end(); ++it) {
        zwlr_foreign_toplevel_handle_v1_destroy(it.key());
        delete it.value();
    }
    m_toplevels.clear();
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    m_manager = nullptr;
    if (m_registry)
        wl_registry_destroy(m_registry);
    m_registry = nullptr;
    if (m_display)
        wl_display_disconnect(m_display);
    m_display = nullptr;
}

void WlrForeignToplevelFrontApp::onRegistryGlobal(
    wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    // The first manager offered is kept; a later one would overwrite the pointer.
    if (m_manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    // Capped at 3, the version that added the parent event, the last one kHandleListener handles.
    m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min<uint32_t>(version, 3)));
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &kManagerListener, this);
}

// The map owns the Toplevel until onClosed() or disconnectFromCompositor() deletes it.
void WlrForeignToplevelFrontApp::onToplevel(zwlr_foreign_toplevel_handle_v1* handle)
{
    m_toplevels.insert(handle, new Toplevel);
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, this);
}

void WlrForeignToplevelFrontApp::onDone(zwlr_foreign_toplevel_handle_v1* handle)
{
    Toplevel* t = m_toplevels.value(handle);
    if (!t)
        return;
    t->appId = t->pendingAppId;
    t->activated = t->pendingActivated;
    // Only the first done of a window that came after setup counts as an opening. A later done,
    // say for a changed state, finds announced set and just refreshes the front app.
    if (!t->announced && isReady()) {
        t->announced = true;
        reportOpened(0, t->appId);
    }
    t->announced = true;
    reportActive();
}

void WlrForeignToplevelFrontApp::onClosed(zwlr_foreign_toplevel_handle_v1* handle)
{
    // Taken out before reportActive() runs, so a closed window that was activated can no longer be
    // reported as in front.
    delete m_toplevels.take(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    reportActive();
}

void WlrForeignToplevelFrontApp::onFinished()
{
    qCWarning(lcForeignToplevel) << "The compositor stopped telling its toplevels";
    // Silences reportActive() and lets Workspace go back to the X side; the proxies stay until the
    // destructor.
    setReady(false);
}

void WlrForeignToplevelFrontApp::reportActive()
{
    if (!isReady())
        return;
    for (const Toplevel* t : std::as_const(m_toplevels)) {
        if (t->activated) {
            // The protocol gives no pid, so 0 makes Workspace look for the newest running process
            // of this app id.
            reportFront(0, t->appId);
            return;
        }
    }
    // No toplevel is activated: an empty app id says that nothing is in front.
    reportFront(0, {});
}

void WlrForeignToplevelFrontApp::dispatch()
{
    if (!m_display)
        return;
    // Reads the socket and runs the listeners above from within this call.
    if (wl_display_dispatch(m_display) < 0) {
        qCWarning(lcForeignToplevel) << "Lost the Wayland compositor";
        // A closed socket stays readable, so the notifier would otherwise fire without end.
        m_notifier->setEnabled(false);
        setReady(false);
        return;
    }
    // Sends what the handlers queued, such as the destroy request from onClosed().
    wl_display_flush(m_display);
}

} // namespace platform
