#pragma once

// A service through which an upper layer serves the engine is installed by
// each process role's start-up. A call while no role installed one is a
// wiring fault, never a state the user caused: it is logged as critical
// under com.quorvanel.Wiring (tests fail on it), and the caller goes on
// with its safe default.
class UnwiredHook {
public:
    static void report(const char* call);

    // `service` when installed; else `call` is reported and nullptr returned.
    template <typename Service> static Service* wired(Service* service, const char* call)
    {
        if (!service)
            report(call);
        return service;
    }
};
