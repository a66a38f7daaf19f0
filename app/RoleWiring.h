#pragma once

class MacAppState;
class QGuiApplication;

namespace app {

class WindowGate;

// What each process role wires, in one place. First the upper-layer
// services the role lends the engine: the engine reaches the app blocker,
// the usage tracker, the content filter and the account only through hooks,
// and a role installs them here before anything of it starts (a hook no role
// installed is a wiring fault the engine logs). Then, for the window role,
// how its managers and its window gate follow each other.
class RoleWiring {
public:
    // Agent role: the blocking hooks and the content filter; it has no
    // account, so the engine's account calls report that.
    static void wireAgent();

    // Window role: the agent's hooks, the account and the cloud analytics
    // sink (the debug log: this program has no cloud analytics client).
    static void wireInterface();

    // Window role, once its state and gate exist: the passcode store and the
    // gate follow each other, another theme starts the gate over, becoming
    // active refreshes it, the shield's streak cache runs for the process's
    // life, and an account reset withdraws milestone notices.
    static void wireWindow(QGuiApplication& application, WindowGate& gate, MacAppState& appState);

    // One service's hooks, for a test that drives only that service.
    static void installContentFilterHooks();
    static void installAccountHooks();
};

} // namespace app
