// Turns queued packets into the provider's flows. A TCP flow starts with its
// SYN, and the byte offset of its outbound data comes from the sequence
// number; a UDP flow is a new 5-tuple and each datagram is its data.
//
// Decided flows are left to the kernel: the packet layer marks their
// connection, so later packets no longer reach the queue. A dropped UDP
// packet takes its conntrack entry with it, so dropped UDP flows are
// remembered here and keep being dropped.
#pragma once

#include "FilterDataProvider.h"
#include "PacketInfo.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace qvfilter {

class FlowTracker {
public:
    using Clock = std::chrono::steady_clock;

    // accept: let this packet pass, the flow is still undecided.
    // allowFlow / dropFlow: the flow is decided; mark its connection.
    enum class PacketVerdict { accept, allowFlow, dropFlow };

    static constexpr size_t kMaxTcpFlows = 16384;
    static constexpr size_t kMaxUdpDrops = 65536;
    static constexpr auto kTcpUndecidedLifetime = std::chrono::seconds(30);
    static constexpr auto kUdpDropLifetime = std::chrono::seconds(120);

    explicit FlowTracker(FilterDataProvider& provider);

    PacketVerdict handlePacket(const PacketInfo& packet, Clock::time_point now = Clock::now());
    // Forgets undecided flows that went quiet and expired UDP drops.
    void expire(Clock::time_point now = Clock::now());

    size_t trackedTcpFlows() const { return m_tcp.size(); }
    size_t rememberedUdpDrops() const { return m_udpDrops.size(); }

private:
    struct TcpFlow {
        FilterFlow flow;
        uint32_t initialSequence = 0;
        Clock::time_point lastSeen;
    };
    struct UdpDrop {
        Clock::time_point lastSeen;
    };

    static std::string keyOf(const PacketInfo& packet);
    FilterFlow makeFlow(const PacketInfo& packet, FilterFlow::SocketType type);
    PacketVerdict handleTcp(const PacketInfo& packet, Clock::time_point now);
    PacketVerdict handleUdp(const PacketInfo& packet, Clock::time_point now);
    PacketVerdict tcpData(const std::string& key, TcpFlow& flow, const PacketInfo& packet);

    FilterDataProvider& m_provider;
    uint64_t m_nextIdentifier = 1;
    std::unordered_map<std::string, TcpFlow> m_tcp;
    std::unordered_map<std::string, UdpDrop> m_udpDrops;
};

} // namespace qvfilter
