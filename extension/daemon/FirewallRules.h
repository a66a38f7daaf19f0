// The daemon's own iptables and ip6tables chain in the filter table, jumped
// to from OUTPUT. It queues the first bytes of new outbound TCP 80/443 and
// UDP 443 flows that leave the host (bypassing the queue when no daemon
// listens), saves the
// daemon's verdict mark on the connection, rejects the packets of dropped
// connections and lets allowed connections through without queueing.
#pragma once

#include <cstdint>
#include <string>

namespace qvfilter {

class FirewallRules {
public:
    struct Marks {
        uint32_t mask = 0x30000000;
        uint32_t allow = 0x20000000;
        uint32_t drop = 0x10000000;
    };

    static constexpr const char* kChain = "QUORVANEL-FILTER";
    // The readers hold at most 8 KiB of a flow; sent one byte per segment,
    // with the largest IPv6 and TCP headers, that is under 1 MiB.
    static constexpr uint32_t kQueuedBytesPerConnection = 1u << 20;

    FirewallRules(uint16_t queueNumber, Marks marks);

    // Both families; a family whose tools fail is logged and skipped.
    bool install();
    void remove();
    bool installed() const { return m_installed; }

    // The iptables-restore text for one family (4 or 6).
    std::string ruleText(int family) const;

private:
    bool installFamily(int family);
    void removeFamily(int family);

    uint16_t m_queueNumber;
    Marks m_marks;
    bool m_installed = false;
};

} // namespace qvfilter
