#pragma once

#include "FrontAppSource.h"

#include <QHash>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace platform {

// wlroots compositors without sway's IPC: the foreign-toplevel protocol
// tells each toplevel's app id and whether it is activated, but no pid; the
// workspace finds the running process of that app.
class WlrForeignToplevelFrontApp : public FrontAppSource {
    Q_OBJECT
public:
    // Connects to the compositor named by WAYLAND_DISPLAY; isReady() is
    // false when it offers no foreign-toplevel manager.
    explicit WlrForeignToplevelFrontApp(QObject* parent = nullptr);
    ~WlrForeignToplevelFrontApp() override;

    QString name() const override { return QStringLiteral("wlr-foreign-toplevel"); }

    struct Toplevel {
        QString appId, pendingAppId;
        bool activated = false, pendingActivated = false;
        bool announced = false;
    };
    // Protocol callbacks (plain C listeners call these).
    void onRegistryGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void onToplevel(zwlr_foreign_toplevel_handle_v1* handle);
    Toplevel* toplevel(zwlr_foreign_toplevel_handle_v1* handle) { return m_toplevels.value(handle); }
    void onDone(zwlr_foreign_toplevel_handle_v1* handle);
    void onClosed(zwlr_foreign_toplevel_handle_v1* handle);
    void onFinished();

private:
    void dispatch();
    void disconnectFromCompositor();
    void reportActive();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QHash<zwlr_foreign_toplevel_handle_v1*, Toplevel*> m_toplevels;
};

} // namespace platform
