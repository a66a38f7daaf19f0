// The whole daemon: the stored configuration, the provider, the packet
// queue with its flow tracker, the firewall rules and the control socket.
// The filter runs (rules installed, flows decided) while the saved
// configuration is enabled, as the platform's filter would.
#pragma once

#include "ConsoleUser.h"
#include "ControlServer.h"
#include "DaemonOptions.h"
#include "DomainFileWatcher.h"
#include "FilterConfiguration.h"
#include "FilterConfigurationStore.h"
#include "FilterDataProvider.h"
#include "FirewallRules.h"
#include "FlowTracker.h"
#include "PacketQueue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qvfilter {

class ContentFilterDaemon {
public:
    explicit ContentFilterDaemon(DaemonOptions options);
    ~ContentFilterDaemon();

    // Runs until SIGTERM or SIGINT; returns the process exit code.
    int run();

private:
    std::vector<FilterDataProvider::ListPlace> listPlaces();
    std::optional<ConsoleUser::Account> consoleUser();
    std::vector<uid_t> allowedUids();
    // Takes the configuration over: its domain text, once parsed, is freed
    // rather than kept beside the set made of it.
    void applyConfiguration(std::optional<FilterConfiguration> config, int stopReason);
    std::string save(FilterConfiguration&& config, const ControlServer::Peer& peer);
    std::string remove(const ControlServer::Peer& peer);
    // Runs `change` under the configuration lock once the saved hold allows
    // it (`refusal` names why not) or the peer has an administrator's
    // authorization; asks for that outside the lock, since polkit may wait
    // for a password.
    std::string changeUnderHold(const ControlServer::Peer& peer,
        const std::function<std::string(const FilterHold&, double now)>& refusal,
        const std::function<std::string(const FilterHold&, double now, bool authorized)>& change);
    // Takes `config` over; its hold becomes the one in force.
    std::string storeAndApply(FilterConfiguration& config, const FilterHold& current, double now, bool authorized);
    static double wallClockNow();
    bool peerAuthorized(const ControlServer::Peer& peer, const std::string& refusal);
    std::string status();
    PacketQueue::Verdict onPacket(ByteView packet, uint32_t id, uint32_t mark);
    void releaseHeldPackets();
    // Logs the packets the kernel dropped for a full queue since the last call.
    void reportOverflows();
    // Installs the rules when the filter should run and they are missing, or
    // the ports the lists name changed. Called with m_configMutex held.
    void ensureRules();
    void onListFilesChanged();
    // Adds names the domain file lost while the list is held to the saved
    // list; under m_configMutex.
    void keepLostFileNames(const std::string& lost);

    DaemonOptions m_options;
    FilterConfigurationStore m_store;
    FilterDataProvider m_provider;
    FlowTracker m_tracker;
    FirewallRules m_rules;
    PacketQueue m_queue;
    DomainFileWatcher m_watcher;
    std::unique_ptr<ControlServer> m_control;

    std::mutex m_configMutex; // one configuration change at a time
    std::optional<FilterConfiguration> m_config; // without its domain text
    bool m_filtering = false;
    uint64_t m_reportedOverflows = 0; // packet thread only

    std::mutex m_userMutex;
    std::optional<ConsoleUser::Account> m_cachedUser;
    std::chrono::steady_clock::time_point m_userCheckedAt {};
    bool m_userChecked = false;
};

} // namespace qvfilter
