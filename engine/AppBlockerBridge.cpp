#include "AppBlockerBridge.h"

#include "UnwiredHook.h"

namespace {
AppBlockerBridge::Hooks s_hooks;
std::function<void()> s_frontmostHandler;
}

void AppBlockerBridge::installFrontmostHandler(std::function<void()> handler)
{
    s_frontmostHandler = std::move(handler);
}

void AppBlockerBridge::handleFrontmostApplication()
{
    if (!s_frontmostHandler)
        return UnwiredHook::report("AppBlockerBridge::handleFrontmostApplication");
    s_frontmostHandler();
}

void AppBlockerBridge::install(Hooks hooks) { s_hooks = std::move(hooks); }

void AppBlockerBridge::start()
{
    if (!s_hooks.start)
        return UnwiredHook::report("AppBlockerBridge::start");
    s_hooks.start();
}

void AppBlockerBridge::stop()
{
    if (!s_hooks.stop)
        return UnwiredHook::report("AppBlockerBridge::stop");
    s_hooks.stop();
}

void AppBlockerBridge::enforceRunningApps()
{
    if (!s_hooks.enforceRunningApps)
        return UnwiredHook::report("AppBlockerBridge::enforceRunningApps");
    s_hooks.enforceRunningApps();
}

std::optional<std::pair<QString, double>> AppBlockerBridge::currentSession()
{
    if (!s_hooks.currentSession) {
        UnwiredHook::report("AppBlockerBridge::currentSession");
        return std::nullopt;
    }
    return s_hooks.currentSession();
}
