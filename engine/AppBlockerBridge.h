#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The app blocker lives in a higher layer; each process role's start-up
// installs these hooks so the engine can drive it without including its
// headers. A call without them is logged as a wiring fault and does nothing.
class AppBlockerBridge {
public:
    struct Hooks {
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> enforceRunningApps;
        // The application in front and its seconds in front so far.
        std::function<std::optional<std::pair<QString, double>>()> currentSession;
    };

    static void install(Hooks hooks);

    // Handles the application in front as if it had just come forward, so a
    // lock that starts now does not wait for the user's next switch.
    static void installFrontmostHandler(std::function<void()> handler);
    static void handleFrontmostApplication();

    static void start();
    static void stop();
    static void enforceRunningApps();
    static std::optional<std::pair<QString, double>> currentSession();
};
