/*
 * Speaks to the X server directly through xcb, so that tests can pose as a pager and read window
 * state. The functions open a short-lived Connection of their own or go through one that does, and
 * give up quietly when the server cannot be reached. Requests go out as client messages to the
 * root window; replies are waited for and freed by unique_ptr.
 */
#include "X11Windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Connection {
    Connection()
        : c(xcb_connect(nullptr, nullptr))
    {
    }
    // xcb_connect returns an object even when it fails, so it is released here whether or not ok()
    // held.
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_atom_t atom(const char* name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    xcb_connection_t* c;
};

} // namespace

void sendWindowManagerRequest(quint32 window, const char* type, const QList<quint32>& data)
{
    Connection x;
    if (!x.ok())
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window ? window : x.root();
    event.type = x.atom(type);
    // A format 32 message has room for five values: extra ones are dropped, and unset ones stay
    // zero from the initialiser.
    for (int i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data.at(i);
    xcb_send_event(x.c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    // xcb only queues requests, so this one must be pushed out before x closes the connection.
    xcb_flush(x.c);
}

void activateWindow(quint32 window)
{
    // From a pager: honoured without focus-stealing checks.
    sendWindowManagerRequest(window, "_NET_ACTIVE_WINDOW", { 2, XCB_CURRENT_TIME });
}

std::optional<quint32> cardinalProperty(quint32 window, const char* name)
{
    Connection x;
    if (!x.ok())
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(
            x.c, xcb_get_property(x.c, 0, window ? window : x.root(), x.atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    // A property that is not set comes back with format 0, and the length is in bytes, so 4 means
    // one whole value.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(r.get()));
}

bool isViewable(quint32 window)
{
    Connection x;
    if (!x.ok())
        return false;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> r(
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, window), nullptr), &std::free);
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}
