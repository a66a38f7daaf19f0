#include "UsageSource.h"

#include "UnwiredHook.h"

namespace {
UsageSource::Hooks& hooks()
{
    static UsageSource::Hooks h;
    return h;
}

// The hook, or a logged wiring fault and an empty function.
template <typename Hook> const Hook& wired(const Hook& hook, const char* name)
{
    if (!hook)
        UnwiredHook::report(name);
    return hook;
}
} // namespace

void UsageSource::install(Hooks h) { hooks() = std::move(h); }

void UsageSource::uninstall() { hooks() = Hooks {}; }

bool UsageSource::isInstalled() { return bool(hooks().secondsToday); }

void UsageSource::rollOverIfNewDay()
{
    if (const auto& hook = wired(hooks().rollOverIfNewDay, "UsageSource::rollOverIfNewDay"))
        hook();
}

double UsageSource::secondsToday(const QString& bundleID)
{
    const auto& hook = wired(hooks().secondsToday, "UsageSource::secondsToday");
    return hook ? hook(bundleID) : 0.0;
}

std::optional<QString> UsageSource::currentBundleID()
{
    const auto& hook = wired(hooks().currentBundleID, "UsageSource::currentBundleID");
    return hook ? hook() : std::nullopt;
}

std::optional<QDateTime> UsageSource::currentStart()
{
    const auto& hook = wired(hooks().currentStart, "UsageSource::currentStart");
    return hook ? hook() : std::nullopt;
}

bool UsageSource::isRunning()
{
    const auto& hook = wired(hooks().isRunning, "UsageSource::isRunning");
    return hook ? hook() : false;
}

void UsageSource::load()
{
    if (const auto& hook = wired(hooks().load, "UsageSource::load"))
        hook();
}

void UsageSource::start()
{
    if (const auto& hook = wired(hooks().start, "UsageSource::start"))
        hook();
}

void UsageSource::stop()
{
    if (const auto& hook = wired(hooks().stop, "UsageSource::stop"))
        hook();
}

double UsageSource::secondsIncludingLivePeriod(const QString& bundleID, const QDateTime& now)
{
    if (!isInstalled()) {
        UnwiredHook::report("UsageSource::secondsIncludingLivePeriod");
        return 0.0;
    }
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
