#include "FlowTracker.h"

#include "Logger.h"

#include <algorithm>

namespace qvfilter {

namespace {

    // The entry of a non-empty map whose time field is the earliest.
    template <typename Map, typename Time> typename Map::iterator earliest(Map& map, Time Map::mapped_type::*field)
    {
        auto oldest = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->second.*field < oldest->second.*field)
                oldest = it;
        }
        return oldest;
    }

} // namespace

FlowTracker::FlowTracker(FilterDataProvider& provider)
    : m_provider(provider)
{
}

std::string FlowTracker::keyOf(const PacketInfo& packet)
{
    std::string key;
    const size_t addressLength = packet.family == 4 ? 4 : 16;
    key.reserve(2 + 2 * addressLength + 4);
    key += static_cast<char>(packet.family);
    key += static_cast<char>(packet.protocol);
    key.append(reinterpret_cast<const char*>(packet.source.data()), addressLength);
    key.append(reinterpret_cast<const char*>(packet.destination.data()), addressLength);
    key += static_cast<char>(packet.sourcePort >> 8);
    key += static_cast<char>(packet.sourcePort & 0xFF);
    key += static_cast<char>(packet.destinationPort >> 8);
    key += static_cast<char>(packet.destinationPort & 0xFF);
    return key;
}

FilterFlow FlowTracker::makeFlow(const PacketInfo& packet, FilterFlow::SocketType type)
{
    FilterFlow flow;
    flow.identifier = m_nextIdentifier++;
    flow.isSocketFlow = true;
    flow.socketType = type;
    flow.endpointHostname = packet.destinationText();
    flow.endpointPort = std::to_string(packet.destinationPort);
    return flow;
}

FlowTracker::PacketVerdict FlowTracker::handlePacket(const PacketInfo& packet, Clock::time_point now, uint64_t token)
{
    if (packet.protocol == 6)
        return handleTcp(packet, now);
    if (packet.protocol == 17)
        return handleUdp(packet, now, token);
    return PacketVerdict::allowFlow;
}

FlowTracker::PacketVerdict FlowTracker::tcpData(const std::string& key, TcpFlow& tracked, const PacketInfo& packet)
{
    // Offsets count from the flow's first data byte; unsigned wrap-around
    // makes a sequence number before it a huge offset, which reads as a gap.
    // A SYN's own data (TCP Fast Open) follows its sequence number.
    const uint32_t offset = packet.sequence + (packet.syn ? 1 : 0) - (tracked.initialSequence + 1);
    const DataVerdict verdict = m_provider.handleOutboundData(tracked.flow, offset, packet.payload);
    if (Logger::verbose())
        Logger::debug("flow " + std::to_string(tracked.flow.identifier) + " data at " + std::to_string(offset) + " ("
            + std::to_string(packet.payload.size()) + " bytes): "
            + (verdict == DataVerdict::needMore    ? "need more"
                    : verdict == DataVerdict::drop ? "drop"
                                                   : "allow"));
    if (verdict == DataVerdict::needMore)
        return PacketVerdict::accept;
    const uint32_t initialSequence = tracked.initialSequence;
    m_tcp.erase(key);
    return decidedTcp(
        key, initialSequence, verdict == DataVerdict::drop ? PacketVerdict::dropFlow : PacketVerdict::allowFlow);
}

FlowTracker::PacketVerdict FlowTracker::decidedTcp(
    const std::string& key, uint32_t initialSequence, PacketVerdict verdict)
{
    if (verdict != PacketVerdict::allowFlow)
        return verdict;
    if (m_allowed.size() >= kMaxRecentlyAllowed) {
        m_allowedBefore.swap(m_allowed);
        m_allowed.clear();
    }
    m_allowed[key] = initialSequence;
    return verdict;
}

bool FlowTracker::allowedBefore(const std::string& key, uint32_t sequence) const
{
    for (const auto* generation : { &m_allowed, &m_allowedBefore }) {
        if (auto it = generation->find(key); it != generation->end() && sequence - (it->second + 1) < kMaxTrackedOffset)
            return true;
    }
    return false;
}

FlowTracker::PacketVerdict FlowTracker::startTcp(
    const std::string& key, const PacketInfo& packet, uint32_t initialSequence, Clock::time_point now)
{
    if (auto it = m_tcp.find(key); it != m_tcp.end()) {
        m_provider.handleOutboundDataComplete(it->second.flow);
        m_tcp.erase(it);
    }
    FilterFlow flow = makeFlow(packet, FilterFlow::SocketType::stream);
    flow.startUnread = packet.afterQueuedData && !packet.syn;
    const NewFlowVerdict verdict = m_provider.handleNewFlow(flow);
    if (Logger::verbose())
        Logger::debug("flow " + std::to_string(flow.identifier) + " new tcp to " + *flow.endpointHostname + " port "
            + *flow.endpointPort + (verdict == NewFlowVerdict::filterOutbound ? ": peek" : ": decided")
            + (flow.startUnread ? " (its start was not read)" : ""));
    switch (verdict) {
    case NewFlowVerdict::allow:
        return decidedTcp(key, initialSequence, PacketVerdict::allowFlow);
    case NewFlowVerdict::drop:
        return PacketVerdict::dropFlow;
    case NewFlowVerdict::filterOutbound:
        break;
    }
    if (m_tcp.size() >= kMaxTcpFlows) {
        expire(now);
        if (m_tcp.size() >= kMaxTcpFlows) {
            // The flow quiet the longest is forgotten; its start is then
            // lost, so it is reset when it goes on.
            const auto oldest = earliest(m_tcp, &TcpFlow::lastSeen);
            Logger::limited(Logger::Level::error, "too many undecided flows",
                "Too many undecided flows; the one quiet the longest is forgotten");
            m_provider.handleOutboundDataComplete(oldest->second.flow);
            m_tcp.erase(oldest);
        }
    }
    TcpFlow& tracked = m_tcp[key];
    tracked.flow = std::move(flow);
    tracked.initialSequence = initialSequence;
    tracked.lastSeen = now;
    if (packet.payload.empty())
        return PacketVerdict::accept;
    return tcpData(key, tracked, packet);
}

FlowTracker::PacketVerdict FlowTracker::handleTcp(const PacketInfo& packet, Clock::time_point now)
{
    const std::string key = keyOf(packet);
    auto it = m_tcp.find(key);

    if (packet.syn && !packet.ack) {
        if (it != m_tcp.end() && it->second.initialSequence == packet.sequence) {
            it->second.lastSeen = now; // a resent SYN of a flow already peeked
            return PacketVerdict::accept;
        }
        return startTcp(key, packet, packet.sequence, now);
    }

    // A FIN may carry the flow's last bytes (a request written, then the
    // socket shut down): those are read like any others.
    if (packet.rst || (packet.fin && packet.payload.empty())) {
        if (it != m_tcp.end()) {
            m_provider.handleOutboundDataComplete(it->second.flow);
            m_tcp.erase(it);
        }
        return PacketVerdict::allowFlow;
    }
    if (packet.payload.empty()) {
        if (it != m_tcp.end())
            it->second.lastSeen = now;
        return PacketVerdict::accept;
    }
    // The first segment with data starts the flow: the segments before it
    // (SYN, pure ACK) carry nothing to read and are not queued.
    if (it == m_tcp.end() || packet.sequence - (it->second.initialSequence + 1) >= kMaxTrackedOffset) {
        // Queued before its flow's verdict took effect.
        if (packet.afterQueuedData && allowedBefore(key, packet.sequence))
            return PacketVerdict::allowFlow;
        return startTcp(key, packet, packet.sequence - 1, now);
    }
    it->second.lastSeen = now;
    return tcpData(key, it->second, packet);
}

FlowTracker::PacketVerdict FlowTracker::decideUdp(const std::string& key, bool drop, Clock::time_point now)
{
    if (!drop)
        return PacketVerdict::allowFlow;
    if (m_udpDrops.size() >= kMaxUdpDrops) {
        expire(now);
        if (m_udpDrops.size() >= kMaxUdpDrops)
            m_udpDrops.clear();
    }
    m_udpDrops[key] = UdpDrop { now };
    return PacketVerdict::dropFlow;
}

void FlowTracker::releaseQuic(std::unordered_map<std::string, QuicFlow>::iterator it, PacketVerdict verdict)
{
    for (uint64_t token : it->second.held)
        m_released.push_back({ token, verdict });
    m_provider.handleOutboundDataComplete(it->second.flow);
    m_quic.erase(it);
}

FlowTracker::PacketVerdict FlowTracker::handleUdp(const PacketInfo& packet, Clock::time_point now, uint64_t token)
{
    const std::string key = keyOf(packet);
    if (auto it = m_udpDrops.find(key); it != m_udpDrops.end()) {
        if (now - it->second.lastSeen < kUdpDropLifetime) {
            it->second.lastSeen = now;
            return PacketVerdict::dropFlow;
        }
        m_udpDrops.erase(it);
    }

    auto pending = m_quic.find(key);
    if (pending == m_quic.end()) {
        FilterFlow flow = makeFlow(packet, FilterFlow::SocketType::datagram);
        if (Logger::verbose())
            Logger::debug("flow " + std::to_string(flow.identifier) + " new udp to " + *flow.endpointHostname + " port "
                + *flow.endpointPort + " (" + std::to_string(packet.payload.size()) + " bytes)");
        switch (m_provider.handleNewFlow(flow)) {
        case NewFlowVerdict::allow:
            return PacketVerdict::allowFlow;
        case NewFlowVerdict::drop:
            return decideUdp(key, true, now);
        case NewFlowVerdict::filterOutbound:
            break;
        }
        if (m_quic.size() >= kMaxQuicFlows) {
            // Forgotten, not decided: its next datagram starts it again.
            Logger::limited(Logger::Level::error, "too many QUIC flows",
                "Too many QUIC flows are read at once; the oldest one is read again from its next datagram");
            releaseQuic(earliest(m_quic, &QuicFlow::started), PacketVerdict::accept);
        }
        pending = m_quic.emplace(key, QuicFlow { std::move(flow), {}, {}, now, 0, false, now, false, 0, false }).first;
    }

    QuicFlow& quic = pending->second;
    ++quic.datagrams;
    quic.lastSeen = now;
    const ByteView payload = packet.payload;
    if (payload.size() >= 5 && (payload[0] & 0x80)) {
        quic.longHeaders = true;
        quic.longHeaderBytes += payload.size();
        const uint32_t version
            = (uint32_t(payload[1]) << 24) | (uint32_t(payload[2]) << 16) | (uint32_t(payload[3]) << 8) | payload[4];
        // A version not read here could carry any name: it is not let go
        // unread (a browser then falls back to TCP, which is read).
        if (!quicVersionIsRead(version)) {
            Logger::limited(Logger::Level::info, "DROP unread QUIC version",
                "DROP a QUIC flow to " + packet.destinationText() + ": its version is not one read here");
            const PacketVerdict verdict = decideUdp(key, true, now);
            releaseQuic(pending, verdict);
            return verdict;
        }
    }
    const std::vector<QuicInitialPacket> initials = quicInitialPackets(payload);
    quic.hello.add(initials);
    if (quic.allowed) {
        // Its ClientHello was read and allowed; any later Initial is read
        // too (another connection's, sent behind an allowed one), but
        // nothing is held: only a listed name decides.
        if (quic.hello.state() == QuicHelloAssembler::State::found
            && m_provider.dataVerdict(quic.hello.host(), packet.destinationPort) == DataVerdict::drop) {
            const PacketVerdict verdict = decideUdp(key, true, now);
            releaseQuic(pending, verdict);
            return verdict;
        }
        if (quic.hello.state() != QuicHelloAssembler::State::waiting)
            quic.hello = QuicHelloAssembler();
        return PacketVerdict::accept;
    }
    bool drop = false;
    switch (quic.hello.state()) {
    case QuicHelloAssembler::State::found:
        drop = m_provider.dataVerdict(quic.hello.host(), packet.destinationPort) == DataVerdict::drop;
        break;
    case QuicHelloAssembler::State::noHost:
        break;
    case QuicHelloAssembler::State::beyondBounds:
        drop = true;
        break;
    case QuicHelloAssembler::State::waiting:
        if (quic.longHeaders) {
            // A flow that starts like QUIC is read until its ClientHello
            // decides it: never let go on a count or a wait, dropped once
            // it passes what is held.
            if (quic.held.size() < kMaxQuicHeldDatagrams && quic.longHeaderBytes <= kMaxQuicFlowBytes) {
                if (quic.holdOver) {
                    quic.holdOver = false; // QUIC after other datagrams: its wait starts now
                    quic.started = now;
                }
                quic.held.push_back(token);
                return PacketVerdict::hold;
            }
            drop = true;
            break;
        }
        if (quic.datagrams < kMaxQuicDatagrams) {
            if (quic.holdOver) {
                if (initials.empty())
                    return PacketVerdict::accept;
                // A ClientHello begins late: hold it as one at the start.
                quic.holdOver = false;
                quic.started = now;
            }
            quic.held.push_back(token);
            return PacketVerdict::hold;
        }
        break; // nothing like QUIC in as many datagrams: allowed
    }
    if (drop && quic.hello.state() != QuicHelloAssembler::State::found)
        Logger::limited(Logger::Level::info, "DROP unread QUIC",
            "DROP a QUIC flow to " + packet.destinationText() + ": no ClientHello within what is read");
    if (!drop && quic.longHeaders) {
        // Allowed, but not marked so: its long-header packets (a handful,
        // during the handshake) keep coming here, so an Initial of another
        // connection sent behind this one is read as well.
        for (uint64_t held : quic.held)
            m_released.push_back({ held, PacketVerdict::accept });
        quic.held.clear();
        quic.allowed = true;
        quic.hello = QuicHelloAssembler();
        return PacketVerdict::accept;
    }
    const PacketVerdict verdict = decideUdp(key, drop, now);
    releaseQuic(pending, verdict);
    return verdict;
}

void FlowTracker::expire(Clock::time_point now)
{
    // A flow's queued packets reach the daemon long before its remembered
    // verdict is dropped.
    if (now - m_allowedSince >= kRecentlyAllowedLifetime) {
        m_allowedBefore.swap(m_allowed);
        m_allowed.clear();
        m_allowedSince = now;
    }
    for (auto it = m_tcp.begin(); it != m_tcp.end();) {
        if (now - it->second.lastSeen >= kTcpUndecidedLifetime) {
            m_provider.handleOutboundDataComplete(it->second.flow);
            it = m_tcp.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_udpDrops.begin(); it != m_udpDrops.end();) {
        if (now - it->second.lastSeen >= kUdpDropLifetime)
            it = m_udpDrops.erase(it);
        else
            ++it;
    }
    for (auto it = m_quic.begin(); it != m_quic.end();) {
        auto next = std::next(it);
        if (now - it->second.lastSeen >= kQuicUndecidedLifetime)
            releaseQuic(it, PacketVerdict::accept); // quiet: read again from its next datagram
        else if (it->second.allowed)
            ; // nothing held, nothing to wait for
        else if (!it->second.holdOver && now - it->second.started >= kQuicWait && it->second.longHeaders)
            releaseQuic(it, decideUdp(it->first, true, now)); // QUIC without a whole ClientHello in time
        else if (!it->second.holdOver && now - it->second.started >= kQuicWait)
            endQuicHold(it->second); // nothing like QUIC yet: passes, still undecided
        it = next;
    }
}

void FlowTracker::endQuicHold(QuicFlow& quic)
{
    for (uint64_t token : quic.held)
        m_released.push_back({ token, PacketVerdict::accept });
    quic.held.clear();
    quic.holdOver = true;
}

size_t FlowTracker::heldQuicFlows() const
{
    return static_cast<size_t>(
        std::count_if(m_quic.begin(), m_quic.end(), [](const auto& entry) { return !entry.second.allowed; }));
}

std::vector<FlowTracker::Release> FlowTracker::takeReleased()
{
    std::vector<Release> released;
    released.swap(m_released);
    return released;
}

std::optional<FlowTracker::Clock::time_point> FlowTracker::nextDeadline() const
{
    std::optional<Clock::time_point> next;
    for (const auto& [key, quic] : m_quic) {
        if (quic.holdOver || quic.allowed)
            continue;
        const auto deadline = quic.started + kQuicWait;
        if (!next || deadline < *next)
            next = deadline;
    }
    return next;
}

} // namespace qvfilter
