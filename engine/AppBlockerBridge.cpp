#include "AppBlockerBridge.h"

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
    if (s_frontmostHandler)
        s_frontmostHandler();
}

void AppBlockerBridge::install(Hooks hooks) { s_hooks = std::move(hooks); }

bool AppBlockerBridge::isInstalled() { return bool(s_hooks.start); }

void AppBlockerBridge::start()
{
    if (s_hooks.start)
        s_hooks.start();
}

void AppBlockerBridge::stop()
{
    if (s_hooks.stop)
        s_hooks.stop();
}

void AppBlockerBridge::enforceRunningApps()
{
    if (s_hooks.enforceRunningApps)
        s_hooks.enforceRunningApps();
}

std::optional<std::pair<QString, double>> AppBlockerBridge::currentSession()
{
    return s_hooks.currentSession ? s_hooks.currentSession() : std::nullopt;
}
