// The daemon's own iptables and ip6tables chain in the filter table, jumped
// to from OUTPUT. It queues the first bytes of every new outbound TCP flow
// that leaves the host, whatever its port, and of UDP flows to 443 and the
// ports the domain lists name (bypassing the queue when no daemon listens),
// saves the daemon's verdict
// mark on the connection, rejects the packets of dropped connections and
// lets allowed connections through without queueing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qvfilter {

class FirewallRules {
public:
    struct Marks {
        uint32_t mask = 0x30000000;
        uint32_t allow = 0x20000000;
        uint32_t drop = 0x10000000;
        // On a connection: some of its data went to the queue undecided. On
        // a queued packet: data of its connection went to the queue before
        // it, so a daemon that does not know the connection lost its start.
        uint32_t started = 0x30000000;
    };

    // Why the rules are not in place, as a single word (for STATUS).
    enum class Problem { none, toolsMissing, installFailed };

    static constexpr const char* kChain = "QUORVANEL-FILTER";
    // The readers hold at most 129 KiB of a flow (the longest ClientHello);
    // sent one byte per segment, with the largest IPv6 and TCP headers,
    // that is under 16 MiB.
    static constexpr uint32_t kQueuedBytesPerConnection = 16u << 20;

    FirewallRules(uint16_t queueNumber, Marks marks);

    // Both families (IPv6 only where the kernel has it). A family that
    // fails is left out and the rules do not count as installed: the
    // caller retries until both are in. `ports` are UDP destination ports
    // queued besides 443 (sorted, no duplicates). A failure is
    // logged once per change of its cause, so a caller may retry as often
    // as it likes.
    bool install(const std::vector<uint16_t>& ports = {});
    void remove();
    // True only when every family's rules are in place.
    bool installed() const { return m_installed.load(); }
    Problem problem() const { return m_problem.load(); }
    // The families whose rules are not in place after the last install
    // ("IPv6", "IPv4 and IPv6"), empty when none.
    std::string missingFamilies() const;
    static const char* problemWord(Problem problem);
    const std::vector<uint16_t>& ports() const { return m_ports; }

    // The iptables-restore text for one family (4 or 6).
    std::string ruleText(int family) const { return ruleText(family, m_ports); }
    std::string ruleText(int family, const std::vector<uint16_t>& ports) const;

private:
    // Empty on success, else what failed.
    std::string installFamily(int family, const std::vector<uint16_t>& ports, Problem* problem);
    void removeFamily(int family);

    uint16_t m_queueNumber;
    Marks m_marks;
    std::atomic<bool> m_installed { false };
    std::atomic<Problem> m_problem { Problem::none };
    std::vector<uint16_t> m_ports;
    mutable std::mutex m_missingMutex;
    std::string m_missing; // guarded by m_missingMutex
    std::string m_lastFailure; // what was logged last, so a retry does not repeat it
};

} // namespace qvfilter
