#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Where the daily limit reads today's foreground seconds. The usage tracker
// lives in a higher layer: each process role's start-up installs these hooks
// and the engine never includes its headers. Without hooks nothing has been
// used (and the missing wiring is logged).
class UsageSource {
public:
    struct Hooks {
        // Starts a new day in the tracker when its stored day is not today.
        std::function<void()> rollOverIfNewDay;
        // Seconds already credited today to one application identity.
        std::function<double(const QString& bundleID)> secondsToday;
        // The foreground period still running: the application in front and
        // the moment from which its time has not been credited yet.
        std::function<std::optional<QString>()> currentBundleID;
        std::function<std::optional<QDateTime>()> currentStart;
        // Whether the tracker is counting in this process; a counting tracker
        // keeps its own totals and is never reloaded from the store.
        std::function<bool()> isRunning;
        // Replaces the tracker's totals with the stored ones.
        std::function<void()> load;
        // Begins and ends counting in this process; only one process counts
        // at a time, the other mirrors the stored totals.
        std::function<void()> start;
        std::function<void()> stop;
    };

    static void install(Hooks hooks);
    static void uninstall();
    static bool isInstalled();

    static void rollOverIfNewDay();
    static double secondsToday(const QString& bundleID);
    static std::optional<QString> currentBundleID();
    static std::optional<QDateTime> currentStart();
    static bool isRunning();
    static void load();
    static void start();
    static void stop();

    // Today's seconds of one application including its running foreground
    // period (never negative), after the tracker's day check.
    static double secondsIncludingLivePeriod(const QString& bundleID, const QDateTime& now);
};
