#pragma once

#include <QString>

#include <optional>
#include <utility>

// What the engine asks of the app blocker, which lives in a higher layer.
// Each process role's start-up installs one implementation, so the engine
// drives the blocker without including its headers.
class AppBlocking {
public:
    virtual ~AppBlocking() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void enforceRunningApps() = 0;
    // The application in front and its seconds in front so far.
    virtual std::optional<std::pair<QString, double>> currentSession() = 0;
    // Handles the application in front as if it had just come forward, so a
    // lock that starts now does not wait for the user's next switch.
    virtual void handleFrontmostApplication() = 0;
};

// Blocks nothing: for a process that draws the screens but never blocks.
class NoAppBlocking : public AppBlocking {
public:
    void start() override { }
    void stop() override { }
    void enforceRunningApps() override { }
    std::optional<std::pair<QString, double>> currentSession() override { return std::nullopt; }
    void handleFrontmostApplication() override { }
};

// The engine's calls to the installed app blocking. A call while none is
// installed is logged as a wiring fault and does nothing.
class AppBlockerBridge {
public:
    // Not owned; it must outlive its installation. nullptr uninstalls.
    static void install(AppBlocking* blocking);

    static void start();
    static void stop();
    static void enforceRunningApps();
    static std::optional<std::pair<QString, double>> currentSession();
    static void handleFrontmostApplication();
};
