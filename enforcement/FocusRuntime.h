#pragma once

namespace enforcement {

class EnforcerAgent;

// The start-up of the blocking machinery in each process role: which shared
// managers come up, in which order, and what drives the focus ticker.
class FocusRuntime {
public:
    // What the engine drives of this layer in both roles: the app blocker
    // (with the front application's re-check) and the usage tracker. Each
    // role's start-up installs them before its runtime starts.
    static void installBlockingHooks();
    // The usage tracker's part alone, for a process that shows usage but
    // blocks nothing (the screens' gallery).
    static void installUsageHooks();

    // Agent role, once the agent holds its lock and beats: the engine, the
    // app blocker, a counting usage tracker, the schedule enforcer, and the
    // focus settings ticked by the agent right after each heartbeat. An
    // agent without a display looks for one every second and then starts
    // counting; with `mayRestartForDisplay` (its window system was a fallback
    // it chose, not the user's) it then hands over to a fresh agent that can
    // show shields.
    static void startAgentRuntime(EnforcerAgent& agent, bool mayRestartForDisplay = false);

    // Window role: the engine, the schedule enforcer with its timer, the
    // focus settings with their observers and own ticker, and the usage
    // tracker. The ticker hands blocking and counting to a live agent.
    static void startInterfaceRuntime();

    // Window role, when the user quits: credits the running foreground
    // period, folds the store, and leaves an agent behind so nothing stops
    // being blocked with the window.
    static void prepareInterfaceQuit();

private:
    static void startBlockingManagers();
    static void lookForDisplay(EnforcerAgent& agent);
};

} // namespace enforcement
