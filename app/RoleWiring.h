#pragma once

namespace app {

// Which upper-layer services each process role lends the engine, in one
// place: the engine reaches the app blocker, the usage tracker, the content
// filter and the account only through hooks, and a role installs them here
// before anything of it starts. A hook no role installed is a wiring fault
// the engine logs.
class RoleWiring {
public:
    // Agent role: the blocking hooks and the content filter; it has no
    // account, so the engine's account calls report that.
    static void wireAgent();

    // Window role: the agent's hooks, the account and the cloud analytics
    // sink (the debug log: this program has no cloud analytics client).
    static void wireInterface();

    // One service's hooks, for a test that drives only that service.
    static void installContentFilterHooks();
    static void installAccountHooks();
};

} // namespace app
