// Turns queued packets into the provider's flows. The firewall rules queue
// no segment without payload (a SYN, a pure ACK): a TCP flow starts with its
// first segment that carries data (or a SYN that does), and the byte offset
// of later data comes from the sequence number. A UDP flow is a new 5-tuple.
//
// Decided flows are left to the kernel: the packet layer marks their
// connection, so later packets no longer reach the queue. A dropped UDP
// packet takes its conntrack entry with it, so dropped UDP flows are
// remembered here and keep being dropped.
//
// A TCP flow whose start never reached the readers (its first packet lost
// to a full queue, or the flow forgotten while it waited) is not let
// through on bytes from the middle of its request: the rules say when a
// packet follows earlier queued data, and such a flow is reset when its
// bytes cannot be read. Packets that were already queued when their flow
// was allowed are recognised and allowed with it.
//
// A QUIC client may spread its ClientHello over several Initial packets, or
// send other packets ahead of it: a UDP flow's first datagrams are held (no
// verdict yet) while their CRYPTO frames are gathered. A flow with a QUIC
// long-header packet is read until its ClientHello decides it: a version not
// read here, more held bytes or datagrams than the bounds below, or no whole
// ClientHello by its deadline drop it, so no count, wait or decoy lets it
// through unread. An allowed QUIC flow is not marked on its connection: its
// few long-header packets keep being read (never held), so an Initial of
// another connection id sent behind an allowed one is judged too; it is
// forgotten once quiet. A flow with nothing like QUIC in it is held until its
// deadline, then passes while still read, and is allowed after
// kMaxQuicDatagrams.
#pragma once

#include "FilterDataProvider.h"
#include "PacketInfo.h"
#include "QuicHelloAssembler.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvfilter {

class FlowTracker {
public:
    using Clock = std::chrono::steady_clock;

    // accept: let this packet pass, the flow is still undecided.
    // allowFlow / dropFlow: the flow is decided; mark its connection.
    // hold: no verdict yet; it comes through takeReleased().
    enum class PacketVerdict { accept, allowFlow, dropFlow, hold };

    struct Release {
        uint64_t token; // as given to handlePacket
        PacketVerdict verdict;
    };

    static constexpr size_t kMaxTcpFlows = 16384;
    // Allowed flows remembered for the packets queued behind their verdict.
    static constexpr size_t kMaxRecentlyAllowed = 16384;
    static constexpr auto kRecentlyAllowedLifetime = std::chrono::seconds(5);
    static constexpr size_t kMaxUdpDrops = 65536;
    // QUIC flows read at a time: those waiting for their ClientHello and
    // allowed ones whose handshake is still under way.
    static constexpr size_t kMaxQuicFlows = 4096;
    static constexpr size_t kMaxQuicDatagrams = 8;
    // What a QUIC flow may have held before its ClientHello decides it.
    static constexpr size_t kMaxQuicHeldDatagrams = 64;
    static constexpr size_t kMaxQuicFlowBytes = 64 * 1024;
    static constexpr auto kQuicWait = std::chrono::milliseconds(400);
    static constexpr auto kTcpUndecidedLifetime = std::chrono::seconds(30);
    static constexpr auto kUdpDropLifetime = std::chrono::seconds(120);
    static constexpr auto kQuicUndecidedLifetime = std::chrono::seconds(30);
    // Data this far past a tracked flow's start belongs to another
    // connection on the same addresses and ports (the readers decide every
    // flow long before).
    static constexpr uint32_t kMaxTrackedOffset = 1u << 20;

    explicit FlowTracker(FilterDataProvider& provider);

    // token identifies the packet when it is held.
    PacketVerdict handlePacket(const PacketInfo& packet, Clock::time_point now = Clock::now(), uint64_t token = 0);
    // Forgets undecided flows that went quiet and expired UDP drops, and
    // lets held datagrams go whose wait is over.
    void expire(Clock::time_point now = Clock::now());
    // Verdicts for held packets decided since the last call, oldest first.
    std::vector<Release> takeReleased();
    // When the next held flow's wait is over, if any is held.
    std::optional<Clock::time_point> nextDeadline() const;

    size_t trackedTcpFlows() const { return m_tcp.size(); }
    size_t rememberedUdpDrops() const { return m_udpDrops.size(); }
    size_t heldQuicFlows() const;

private:
    struct TcpFlow {
        FilterFlow flow;
        uint32_t initialSequence = 0;
        Clock::time_point lastSeen;
    };
    struct UdpDrop {
        Clock::time_point lastSeen;
    };
    struct QuicFlow {
        FilterFlow flow;
        QuicHelloAssembler hello;
        std::vector<uint64_t> held;
        Clock::time_point started;
        size_t datagrams = 0;
        bool holdOver = false; // its wait passed: datagrams pass while it is read
        Clock::time_point lastSeen;
        bool longHeaders = false; // it sent a QUIC long-header packet
        size_t longHeaderBytes = 0;
        bool allowed = false; // its ClientHello was read and allowed; later Initials are still read
    };

    static std::string keyOf(const PacketInfo& packet);
    FilterFlow makeFlow(const PacketInfo& packet, FilterFlow::SocketType type);
    PacketVerdict handleTcp(const PacketInfo& packet, Clock::time_point now);
    PacketVerdict startTcp(
        const std::string& key, const PacketInfo& packet, uint32_t initialSequence, Clock::time_point now);
    PacketVerdict decidedTcp(const std::string& key, uint32_t initialSequence, PacketVerdict verdict);
    bool allowedBefore(const std::string& key, uint32_t sequence) const;
    PacketVerdict handleUdp(const PacketInfo& packet, Clock::time_point now, uint64_t token);
    PacketVerdict tcpData(const std::string& key, TcpFlow& flow, const PacketInfo& packet);
    PacketVerdict decideUdp(const std::string& key, bool drop, Clock::time_point now);
    void releaseQuic(std::unordered_map<std::string, QuicFlow>::iterator it, PacketVerdict verdict);
    void endQuicHold(QuicFlow& quic);

    FilterDataProvider& m_provider;
    uint64_t m_nextIdentifier = 1;
    std::unordered_map<std::string, TcpFlow> m_tcp;
    // Initial sequence of each recently allowed flow, in two generations:
    // the older one is dropped when the newer fills or grows old.
    std::unordered_map<std::string, uint32_t> m_allowed;
    std::unordered_map<std::string, uint32_t> m_allowedBefore;
    Clock::time_point m_allowedSince = Clock::now();
    std::unordered_map<std::string, UdpDrop> m_udpDrops;
    std::unordered_map<std::string, QuicFlow> m_quic;
    std::vector<Release> m_released;
};

} // namespace qvfilter
