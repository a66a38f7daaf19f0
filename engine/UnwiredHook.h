#pragma once

// A hook through which an upper layer serves the engine is installed by each
// process role's start-up. A call through one that no role installed is a
// wiring fault, never a state the user caused: it is logged as critical
// under com.quorvanel.Wiring (tests can catch it with a message handler),
// and the caller goes on with its safe default.
class UnwiredHook {
public:
    static void report(const char* hook);
};
