#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the daily limit and the focus ticker ask of the usage tracker, which
// lives in a higher layer. Each process role's start-up installs one
// implementation; the engine never includes the tracker's headers.
class UsageTracking {
public:
    virtual ~UsageTracking() = default;

    // Starts a new day in the tracker when its stored day is not today.
    virtual void rollOverIfNewDay() = 0;
    // Seconds already credited today to one application identity.
    virtual double secondsToday(const QString& bundleID) = 0;
    // The foreground period still running: the application in front and the
    // moment from which its time has not been credited yet.
    virtual std::optional<QString> currentBundleID() = 0;
    virtual std::optional<QDateTime> currentStart() = 0;
    // Whether the tracker is counting in this process; a counting tracker
    // keeps its own totals and is never reloaded from the store.
    virtual bool isRunning() = 0;
    // Replaces the tracker's totals with the stored ones.
    virtual void load() = 0;
    // Begins and ends counting in this process; only one process counts at a
    // time, the other mirrors the stored totals.
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The engine's calls to the installed usage tracking. While none is
// installed nothing has been used (and the missing wiring is logged).
class UsageSource {
public:
    // Not owned; it must outlive its installation. nullptr uninstalls.
    static void install(UsageTracking* tracking);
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
