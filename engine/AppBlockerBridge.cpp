/*
 * Passes the engine's calls to the one installed app blocker through a plain static pointer, which
 * each call looks up afresh. With none installed the commands return without effect.
 */
#include "AppBlockerBridge.h"

#include "UnwiredHook.h"

namespace {
AppBlocking* s_blocking = nullptr;

AppBlocking* wired(const char* call) { return UnwiredHook::wired(s_blocking, call); }
} // namespace

void AppBlockerBridge::install(AppBlocking* blocking) { s_blocking = blocking; }

void AppBlockerBridge::start()
{
    if (auto* blocking = wired("AppBlocking::start"))
        blocking->start();
}

void AppBlockerBridge::stop()
{
    if (auto* blocking = wired("AppBlocking::stop"))
        blocking->stop();
}

void AppBlockerBridge::enforceRunningApps()
{
    if (auto* blocking = wired("AppBlocking::enforceRunningApps"))
        blocking->enforceRunningApps();
}

std::optional<std::pair<QString, double>> AppBlockerBridge::currentSession()
{
    auto* blocking = wired("AppBlocking::currentSession");
    // An empty result can mean that no blocker is installed or that the blocker itself reports no
    // session; callers cannot tell the two apart.
    return blocking ? blocking->currentSession() : std::nullopt;
}

void AppBlockerBridge::handleFrontmostApplication()
{
    if (auto* blocking = wired("AppBlocking::handleFrontmostApplication"))
        blocking->handleFrontmostApplication();
}
