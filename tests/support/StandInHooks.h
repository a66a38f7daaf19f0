#pragma once

// Stand-ins for the services a process role lends the engine, for tests
// that drive the engine without the layers above it. Each does nothing,
// records nothing and answers what an unwired call would, so installing one
// changes no behaviour: it only says the test means to run without the
// real service. A test that wants to watch a call derives from one and
// overrides that call.
#include "engine/AccountBridge.h"
#include "engine/AppBlockerBridge.h"
#include "engine/ContentFilterBridge.h"
#include "engine/UsageSource.h"

namespace testsupport {

using StandInAppBlocking = NoAppBlocking;

class StandInUsageTracking : public UsageTracking {
public:
    void rollOverIfNewDay() override { }
    double secondsToday(const QString&) override { return 0.0; }
    std::optional<QString> currentBundleID() override { return std::nullopt; }
    std::optional<QDateTime> currentStart() override { return std::nullopt; }
    bool isRunning() override { return false; }
    void load() override { }
    void start() override { }
    void stop() override { }
};

class StandInContentFiltering : public ContentFiltering {
public:
    QCoro::Task<bool> handOverDomainList(bool) override { co_return false; }
    QCoro::Task<> refreshState() override { co_return; }
    QCoro::Task<bool> requestInstall(bool) override { co_return false; }
    bool isFilterActive() override { return false; }
    QCoro::Task<bool> removeLegacyBlocks(bool) override { co_return false; }
};

// Installs a stand-in for each of the engine's services while it lives and
// uninstalls them after. A fixture holds one as a member, so its tests run
// wired from set-up to tear-down; the account is the agent's (none).
class StandInHooks {
public:
    StandInHooks()
    {
        AppBlockerBridge::install(&appBlocking);
        UsageSource::install(&usage);
        ContentFilterBridge::install(&filtering);
        AccountBridge::install(AccountBridge::noAccount());
    }
    ~StandInHooks()
    {
        AppBlockerBridge::install(nullptr);
        UsageSource::install(nullptr);
        ContentFilterBridge::install(nullptr);
        AccountBridge::install(nullptr);
    }
    StandInHooks(const StandInHooks&) = delete;
    StandInHooks& operator=(const StandInHooks&) = delete;

    StandInAppBlocking appBlocking;
    StandInUsageTracking usage;
    StandInContentFiltering filtering;
};

} // namespace testsupport
