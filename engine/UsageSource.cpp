#include "UsageSource.h"

namespace {
UsageSource::Hooks& hooks()
{
    static UsageSource::Hooks h;
    return h;
}
} // namespace

void UsageSource::install(Hooks h) { hooks() = std::move(h); }

void UsageSource::uninstall() { hooks() = Hooks {}; }

bool UsageSource::isInstalled() { return bool(hooks().secondsToday); }

void UsageSource::rollOverIfNewDay()
{
    if (hooks().rollOverIfNewDay)
        hooks().rollOverIfNewDay();
}

double UsageSource::secondsToday(const QString& bundleID)
{
    return hooks().secondsToday ? hooks().secondsToday(bundleID) : 0.0;
}

std::optional<QString> UsageSource::currentBundleID()
{
    return hooks().currentBundleID ? hooks().currentBundleID() : std::nullopt;
}

std::optional<QDateTime> UsageSource::currentStart()
{
    return hooks().currentStart ? hooks().currentStart() : std::nullopt;
}

bool UsageSource::isRunning() { return hooks().isRunning ? hooks().isRunning() : false; }

void UsageSource::load()
{
    if (hooks().load)
        hooks().load();
}

void UsageSource::start()
{
    if (hooks().start)
        hooks().start();
}

void UsageSource::stop()
{
    if (hooks().stop)
        hooks().stop();
}

double UsageSource::secondsIncludingLivePeriod(const QString& bundleID, const QDateTime& now)
{
    rollOverIfNewDay();
    double seconds = secondsToday(bundleID);
    const auto current = currentBundleID();
    const auto start = currentStart();
    if (current && *current == bundleID && start && start->isValid()) {
        // A clock set back must not subtract from what was already counted.
        const double live = double(start->msecsTo(now)) / 1000.0;
        if (live > 0)
            seconds += live;
    }
    return seconds;
}
