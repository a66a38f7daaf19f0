/*
 * Forwards the engine's calls to the one installed tracker, kept in a static pointer. Each
 * forwarding method fetches it through wired(), which reports a missing tracker, and then falls
 * back to zero, nullopt, false or no action. install() has to run before the first of these calls
 * if nothing is to be logged.
 */
#include "UsageSource.h"

#include "UnwiredHook.h"

namespace {
UsageTracking* s_tracking = nullptr;

UsageTracking* wired(const char* call) { return UnwiredHook::wired(s_tracking, call); }
} // namespace

void UsageSource::install(UsageTracking* tracking) { s_tracking = tracking; }

// Tests the pointer directly, so asking does not log a wiring fault.
bool UsageSource::isInstalled() { return s_tracking != nullptr; }

void UsageSource::rollOverIfNewDay()
{
    if (auto* tracking = wired("UsageTracking::rollOverIfNewDay"))
        tracking->rollOverIfNewDay();
}

double UsageSource::secondsToday(const QString& bundleID)
{
    auto* tracking = wired("UsageTracking::secondsToday");
    return tracking ? tracking->secondsToday(bundleID) : 0.0;
}

std::optional<QString> UsageSource::currentBundleID()
{
    auto* tracking = wired("UsageTracking::currentBundleID");
    return tracking ? tracking->currentBundleID() : std::nullopt;
}

std::optional<QDateTime> UsageSource::currentStart()
{
    auto* tracking = wired("UsageTracking::currentStart");
    return tracking ? tracking->currentStart() : std::nullopt;
}

bool UsageSource::isRunning()
{
    auto* tracking = wired("UsageTracking::isRunning");
    return tracking && tracking->isRunning();
}

void UsageSource::load()
{
    if (auto* tracking = wired("UsageTracking::load"))
        tracking->load();
}

void UsageSource::start()
{
    if (auto* tracking = wired("UsageTracking::start"))
        tracking->start();
}

void UsageSource::stop()
{
    if (auto* tracking = wired("UsageTracking::stop"))
        tracking->stop();
}

double UsageSource::secondsIncludingLivePeriod(const QString& bundleID, const QDateTime& now)
{
    auto* tracking = wired("UsageTracking::secondsIncludingLivePeriod");
    if (!tracking)
        return 0.0;
    // The day check comes first, so that the total read next is not one left from an earlier day.
    tracking->rollOverIfNewDay();
    double seconds = tracking->secondsToday(bundleID);
    const auto current = tracking->currentBundleID();
    const auto start = tracking->currentStart();
    if (current && *current == bundleID && start && start->isValid()) {
        // A clock set back must not subtract from what was already counted.
        const double live = double(start->msecsTo(now)) / 1000.0;
        // With 600 s credited, a start 30 s before now gives 630; a start 30 s after now makes
        // live -30 and leaves 600.
        if (live > 0)
            seconds += live;
    }
    return seconds;
}
