#include "ContentFilterDaemon.h"

#include "Logger.h"
#include "PolkitAuthority.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qvfilter {

namespace {

    constexpr int kStopReasonUserInitiated = 1;
    constexpr int kStopReasonConfigurationDisabled = 9;
    constexpr int kStopReasonConfigurationRemoved = 10;
    constexpr auto kRulesRetryInterval = std::chrono::seconds(3);

    void makeDirectories(const std::string& path, mode_t mode)
    {
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string part = path.substr(0, slash);
            ::mkdir(part.c_str(), mode);
            if (slash == std::string::npos)
                break;
        }
    }

} // namespace

ContentFilterDaemon::ContentFilterDaemon(DaemonOptions options)
    : m_options(std::move(options))
    , m_store(m_options.stateDirectory)
    , m_provider([this] { return listPlaces(); })
    , m_tracker(m_provider)
    , m_rules(m_options.queueNumber, FirewallRules::Marks {})
    , m_queue(m_options.queueNumber, FirewallRules::Marks {}.mask, FirewallRules::Marks {}.allow,
          FirewallRules::Marks {}.drop)
    , m_watcher([this] { return m_provider.listPaths(); }, [this] { onListFilesChanged(); })
{
}

ContentFilterDaemon::~ContentFilterDaemon() = default;

std::optional<ConsoleUser::Account> ContentFilterDaemon::consoleUser()
{
    // Looked up again at most once a second: the console user may log in
    // after the daemon started, or change.
    std::lock_guard lock(m_userMutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_userChecked && now - m_userCheckedAt < std::chrono::seconds(1))
        return m_cachedUser;
    m_userChecked = true;
    m_userCheckedAt = now;
    if (m_options.user) {
        m_cachedUser = ConsoleUser::lookup(*m_options.user);
    } else if (auto uid = ConsoleUser::activeSeatUser(m_options.seatsDirectory)) {
        m_cachedUser = ConsoleUser::lookup(*uid);
    } else {
        m_cachedUser.reset();
    }
    return m_cachedUser;
}

std::vector<FilterDataProvider::ListPlace> ContentFilterDaemon::listPlaces()
{
    const auto user = consoleUser();
    if (m_options.domainFile) {
        std::vector<uid_t> owners { 0 };
        if (user)
            owners.push_back(user->uid);
        return { { *m_options.domainFile, owners } };
    }
    if (!user || user->home.empty())
        return {};
    return { { ConsoleUser::defaultDomainFile(user->home), { user->uid } } };
}

std::vector<uid_t> ContentFilterDaemon::allowedUids()
{
    std::vector<uid_t> uids = m_options.allowedUids;
    if (const auto user = consoleUser())
        uids.push_back(user->uid);
    return uids;
}

void ContentFilterDaemon::applyConfiguration(std::optional<FilterConfiguration> config, int stopReason)
{
    m_provider.keepFileNamesUntil(config ? config->hold.listEnd() : 0);
    const bool textInUse
        = m_provider.setConfiguredDomainsText(config ? std::string_view(config->domains) : std::string_view());
    // The domain text can be large; the store keeps it, and LOAD reads it
    // there. Swapped out once the domain file is compared with it, so its
    // buffer goes (assigning an empty string keeps the capacity).
    std::string text;
    if (config)
        text.swap(config->domains);
    m_config = std::move(config);
    const bool shouldFilter = m_config && m_config->enabled;
    if (shouldFilter) {
        // Also a second try when installing failed before.
        ensureRules();
        if (!m_filtering) {
            m_provider.startFilter();
            m_filtering = true;
        } else {
            // A save usually follows a new domain file; read it now rather
            // than when the file watcher gets to it, so the reply and the
            // next STATUS already stand for both.
            m_provider.reloadLists(false, textInUse ? std::string_view(text) : std::string_view());
        }
    } else if (m_filtering) {
        if (m_options.installRules)
            m_rules.remove();
        m_provider.stopFilter(stopReason);
        m_filtering = false;
    }
}

void ContentFilterDaemon::ensureRules()
{
    if (!m_options.installRules || !m_config || !m_config->enabled)
        return;
    const std::vector<uint16_t> ports = m_provider.listedPorts();
    if (!m_rules.installed() || m_rules.ports() != ports)
        m_rules.install(ports);
}

void ContentFilterDaemon::onListFilesChanged()
{
    m_provider.reloadListsUnlessSaveArriving();
    const std::string lost = m_provider.takeLostFileNames();
    // A file entry with a port of its own needs that port queued.
    std::lock_guard lock(m_configMutex);
    if (!lost.empty())
        keepLostFileNames(lost);
    if (m_options.installRules && m_rules.installed())
        ensureRules();
}

void ContentFilterDaemon::keepLostFileNames(const std::string& lost)
{
    // Saved with the configuration's own list, so a restart, which reads the
    // file as it is now, keeps them too until the hold ends.
    if (!m_config || !m_config->hold.listActive(wallClockNow()))
        return;
    std::optional<FilterConfiguration> saved = m_store.load();
    if (!saved)
        return;
    if (!saved->domains.empty() && saved->domains.back() != '\n')
        saved->domains += '\n';
    saved->domains += lost;
    std::string error;
    if (!m_store.save(*saved, &error)) {
        Logger::error("Cannot save the names the domain file lost while the list is held: " + error);
        return;
    }
    m_provider.setConfiguredDomainsText(saved->domains);
    Logger::info("Names the domain file lost while the list is held are kept in the saved list");
}

double ContentFilterDaemon::wallClockNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool ContentFilterDaemon::peerAuthorized(const ControlServer::Peer& peer, const std::string& refusal)
{
    std::string why;
    const bool authorized
        = PolkitAuthority::checkAuthorization(peer.pid, peer.uid, PolkitAuthority::kOverrideAction, &why);
    const std::string who = "uid " + std::to_string(peer.uid) + " (pid " + std::to_string(peer.pid) + ")";
    if (authorized)
        Logger::info("Filter hold overridden with an administrator's authorization by " + who + ": " + refusal);
    else
        Logger::limited(Logger::Level::error, "Filter change refused by the hold",
            "Filter change refused for " + who + ": " + refusal + " — " + why);
    return authorized;
}

std::string ContentFilterDaemon::changeUnderHold(const ControlServer::Peer& peer,
    const std::function<std::string(const FilterHold&, double now)>& refusal,
    const std::function<std::string(const FilterHold&, double now, bool authorized)>& change)
{
    // Root needs nobody's word: it could stop the daemon anyway.
    bool authorized = peer.uid == 0;
    while (true) {
        std::string refused;
        {
            std::lock_guard lock(m_configMutex);
            const double now = wallClockNow();
            const FilterHold current = m_config ? m_config->hold : FilterHold {};
            refused = authorized ? std::string() : refusal(current, now);
            if (refused.empty())
                return change(current, now, authorized);
        }
        if (!peerAuthorized(peer, refused))
            return "refused: " + refused + " (an administrator's authorization is needed)";
        authorized = true;
    }
}

std::string ContentFilterDaemon::save(FilterConfiguration&& config, const ControlServer::Peer& peer)
{
    std::string result = changeUnderHold(
        peer,
        [&](const FilterHold& current, double now) {
            // Compared only while the list is held: a long list takes a parse.
            const bool dropsListed
                = config.enabled && current.listActive(now) && m_provider.dropsConfiguredNames(config.domains);
            return current.refuseSave(now, config.enabled, config.domains, dropsListed);
        },
        [&](const FilterHold& current, double now, bool authorized) {
            return storeAndApply(config, current, now, authorized);
        });
    // A refused save leaves the list checked against the one in use built.
    m_provider.forgetCheckedList();
    return result;
}

std::string ContentFilterDaemon::storeAndApply(
    FilterConfiguration& config, const FilterHold& current, double now, bool authorized)
{
    // An administrator may lift the hold; anyone else only keeps or extends it.
    if (!authorized)
        config.hold = current.merged(config.hold, now);
    std::string error;
    if (!m_store.save(config, &error)) {
        Logger::error("Saving the filter configuration failed: " + error);
        return error;
    }
    const bool enabled = config.enabled;
    applyConfiguration(std::move(config), kStopReasonConfigurationDisabled);
    Logger::info(std::string("Filter configuration saved — enabled ") + (enabled ? "1" : "0") + ", domains "
        + std::to_string(m_provider.configuredDomainCount()));
    // Saved, but not filtering: the application must not report the filter on.
    if (enabled && m_options.installRules && !m_rules.installed())
        return "saved, but the firewall rules could not be installed for " + m_rules.missingFamilies()
            + " (see the daemon's log)";
    return {};
}

std::string ContentFilterDaemon::remove(const ControlServer::Peer& peer)
{
    return changeUnderHold(
        peer, [](const FilterHold& current, double now) { return current.refuseRemove(now); },
        [this](const FilterHold&, double, bool) {
            std::string error;
            if (!m_store.remove(&error))
                return error;
            applyConfiguration(std::nullopt, kStopReasonConfigurationRemoved);
            return std::string();
        });
}

std::string ContentFilterDaemon::status()
{
    bool enabled;
    bool filtering;
    {
        std::lock_guard lock(m_configMutex);
        enabled = m_config && m_config->enabled;
        filtering = m_filtering;
    }
    const auto counters = m_provider.counters();
    return "enabled=" + std::string(enabled ? "1" : "0") + " filtering=" + (filtering ? "1" : "0")
        + " rules=" + (m_rules.installed() ? "1" : "0") +
        // Started without rules of its own (--no-rules): someone else's business.
        " rulesProblem=" + (m_options.installRules ? FirewallRules::problemWord(m_rules.problem()) : "external")
        + " listGeneration=" + std::to_string(m_provider.listGeneration())
        + " queue=" + std::to_string(m_options.queueNumber)
        + " fileDomains=" + std::to_string(m_provider.fileDomainCount()) + " fileProblem=" + m_provider.fileProblem()
        + " configuredDomains=" + std::to_string(m_provider.configuredDomainCount())
        + " newFlows=" + std::to_string(counters.newFlows) + " peekedFlows=" + std::to_string(counters.peekedFlows)
        + " droppedFlows=" + std::to_string(counters.droppedFlows) + " evictedFlows="
        + std::to_string(counters.evictedFlows) + " resetFlows=" + std::to_string(counters.resetFlows);
}

namespace {

    PacketQueue::Verdict queueVerdict(FlowTracker::PacketVerdict verdict)
    {
        switch (verdict) {
        case FlowTracker::PacketVerdict::accept:
            return PacketQueue::Verdict::accept;
        case FlowTracker::PacketVerdict::allowFlow:
            return PacketQueue::Verdict::markAllow;
        case FlowTracker::PacketVerdict::dropFlow:
            return PacketQueue::Verdict::markDrop;
        case FlowTracker::PacketVerdict::hold:
            return PacketQueue::Verdict::hold;
        }
        return PacketQueue::Verdict::accept;
    }

} // namespace

PacketQueue::Verdict ContentFilterDaemon::onPacket(ByteView packet, uint32_t id, uint32_t mark)
{
    std::optional<PacketInfo> info = PacketInfo::parse(packet);
    if (!info)
        return PacketQueue::Verdict::accept; // unreadable: fail open
    const FirewallRules::Marks marks;
    info->afterQueuedData = (mark & marks.mask) == marks.started;
    const uint64_t token = (uint64_t { mark } << 32) | id;
    const PacketQueue::Verdict verdict
        = queueVerdict(m_tracker.handlePacket(*info, std::chrono::steady_clock::now(), token));
    releaseHeldPackets();
    return verdict;
}

void ContentFilterDaemon::releaseHeldPackets()
{
    for (const FlowTracker::Release& release : m_tracker.takeReleased())
        m_queue.verdict(static_cast<uint32_t>(release.token), queueVerdict(release.verdict),
            static_cast<uint32_t>(release.token >> 32));
}

void ContentFilterDaemon::reportOverflows()
{
    const auto overflows = m_queue.overflows();
    if (!overflows)
        return;
    const uint64_t dropped = overflows->queueFull + overflows->unreadable;
    if (dropped > m_reportedOverflows)
        Logger::error("Filter queue overloaded: " + std::to_string(dropped - m_reportedOverflows)
            + " packets of new connections were dropped unread (their senders resend them)");
    m_reportedOverflows = dropped;
}

int ContentFilterDaemon::run()
{
    Logger::setVerbose(m_options.verbose);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN); // a lost terminal must not skip the rule clean-up
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any thread starts, so every thread inherits the mask
    // and the signals arrive only through the signalfd.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

    ::umask(022);
    makeDirectories(m_options.stateDirectory, 0700);
    const size_t lastSlash = m_options.socketPath.rfind('/');
    if (lastSlash > 0)
        makeDirectories(m_options.socketPath.substr(0, lastSlash), 0755);

    // The queue first: when another instance holds it, this one must leave
    // that instance's rules alone.
    std::string error;
    if (!m_queue.open(&error)) {
        Logger::error(error);
        Logger::flush();
        return 1;
    }
    // Rules a killed earlier run left behind.
    if (m_options.installRules)
        m_rules.remove();
    {
        std::lock_guard lock(m_configMutex);
        applyConfiguration(m_store.load(), kStopReasonConfigurationDisabled);
    }

    ControlServer::Handlers handlers;
    handlers.load = [this]() -> std::optional<ConfigurationSnapshot> {
        // Only the file is opened under the lock; it is checked and sent
        // while saves go on (they put a new file in its place).
        int fd = -1;
        {
            std::lock_guard lock(m_configMutex);
            if (!m_config)
                return std::nullopt;
            fd = m_store.openCurrent();
        }
        if (fd >= 0) {
            if (auto snapshot = FilterConfigurationStore::snapshotOpened(fd))
                return snapshot;
        }
        // Damaged or gone: the store's own reading sets it aside and comes
        // up with the previous one.
        std::lock_guard lock(m_configMutex);
        const std::optional<FilterConfiguration> config = m_config ? m_store.load() : std::nullopt;
        if (!config)
            return std::nullopt;
        return ConfigurationSnapshot::of(*config);
    };
    handlers.save
        = [this](FilterConfiguration&& c, const ControlServer::Peer& peer) { return save(std::move(c), peer); };
    handlers.remove = [this](const ControlServer::Peer& peer) { return remove(peer); };
    handlers.status = [this] { return status(); };
    handlers.allowedUids = [this] { return allowedUids(); };
    handlers.saveArriving = [this](bool arriving) { m_provider.saveArriving(arriving); };
    m_control = std::make_unique<ControlServer>(m_options.socketPath, handlers);
    if (!m_control->start(&error)) {
        Logger::error(error);
        if (m_options.installRules)
            m_rules.remove();
        Logger::flush();
        return 1;
    }
    m_watcher.start();
    Logger::info("Content filter daemon ready — queue " + std::to_string(m_options.queueNumber) + ", socket "
        + m_options.socketPath);

    const auto handler = [this](ByteView packet, uint32_t id, uint32_t mark) { return onPacket(packet, id, mark); };
    int exitCode = 0;
    auto lastExpiry = std::chrono::steady_clock::now();
    auto lastRulesTry = lastExpiry;
    auto lastOverflowReport = lastExpiry;
    reportOverflows(); // counters left by an earlier run are not this run's
    while (true) {
        pollfd fds[2] = { { m_queue.fd(), POLLIN, 0 }, { signalFd, POLLIN, 0 } };
        int timeout = 1000;
        if (const auto deadline = m_tracker.nextDeadline()) {
            const auto wait
                = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, timeout));
        }
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) {
            Logger::error(std::string("poll failed: ") + std::strerror(errno));
            exitCode = 1;
            break;
        }
        if (n > 0 && fds[1].revents) {
            signalfd_siginfo info {};
            (void)::read(signalFd, &info, sizeof info);
            Logger::info("Stopping on signal " + std::to_string(info.ssi_signo));
            break;
        }
        if (n > 0 && (fds[0].revents & POLLIN) && !m_queue.receive(handler)) {
            exitCode = 1;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto deadline = m_tracker.nextDeadline();
        if (now - lastExpiry >= std::chrono::seconds(5) || (deadline && *deadline <= now)) {
            m_tracker.expire(now);
            releaseHeldPackets();
            m_queue.flush();
            lastExpiry = now;
        }
        // Rules that could not be installed are tried again every few
        // seconds (the failure is logged once per cause), so a filter that
        // should run is not left open until the next save.
        if (now - lastRulesTry >= kRulesRetryInterval) {
            lastRulesTry = now;
            std::unique_lock lock(m_configMutex, std::try_to_lock);
            if (lock.owns_lock() && m_filtering && !m_rules.installed())
                ensureRules();
        }
        if (now - lastOverflowReport >= std::chrono::seconds(10)) {
            reportOverflows();
            lastOverflowReport = now;
        }
    }

    m_watcher.stop();
    m_control->stop();
    {
        std::lock_guard lock(m_configMutex);
        if (m_options.installRules)
            m_rules.remove();
        if (m_filtering)
            m_provider.stopFilter(kStopReasonUserInitiated);
        m_filtering = false;
    }
    if (signalFd >= 0)
        ::close(signalFd);
    Logger::flush();
    return exitCode;
}

} // namespace qvfilter
