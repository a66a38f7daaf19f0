#include "FlowTracker.h"

#include "Logger.h"

namespace qvfilter {

FlowTracker::FlowTracker(FilterDataProvider& provider) : m_provider(provider) {}

std::string FlowTracker::keyOf(const PacketInfo& packet) {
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

FilterFlow FlowTracker::makeFlow(const PacketInfo& packet, FilterFlow::SocketType type) {
    FilterFlow flow;
    flow.identifier = m_nextIdentifier++;
    flow.isSocketFlow = true;
    flow.socketType = type;
    flow.endpointHostname = packet.destinationText();
    flow.endpointPort = std::to_string(packet.destinationPort);
    return flow;
}

FlowTracker::PacketVerdict FlowTracker::handlePacket(const PacketInfo& packet, Clock::time_point now) {
    if (packet.protocol == 6)
        return handleTcp(packet, now);
    if (packet.protocol == 17)
        return handleUdp(packet, now);
    return PacketVerdict::allowFlow;
}

FlowTracker::PacketVerdict FlowTracker::tcpData(const std::string& key, TcpFlow& tracked,
                                                const PacketInfo& packet) {
    // Offsets count from the byte after the SYN; unsigned wrap-around makes
    // a sequence number before it a huge offset, which reads as a gap.
    const uint32_t offset = packet.sequence - (tracked.initialSequence + 1);
    const DataVerdict verdict = m_provider.handleOutboundData(tracked.flow, offset, packet.payload);
    if (Logger::verbose())
        Logger::debug("flow " + std::to_string(tracked.flow.identifier) + " data at " + std::to_string(offset) +
                      " (" + std::to_string(packet.payload.size()) + " bytes): " +
                      (verdict == DataVerdict::needMore ? "need more"
                                                        : verdict == DataVerdict::drop ? "drop" : "allow"));
    if (verdict == DataVerdict::needMore)
        return PacketVerdict::accept;
    m_tcp.erase(key);
    return verdict == DataVerdict::drop ? PacketVerdict::dropFlow : PacketVerdict::allowFlow;
}

FlowTracker::PacketVerdict FlowTracker::handleTcp(const PacketInfo& packet, Clock::time_point now) {
    const std::string key = keyOf(packet);
    auto it = m_tcp.find(key);

    if (packet.syn && !packet.ack) {
        if (it != m_tcp.end() && it->second.initialSequence == packet.sequence) {
            it->second.lastSeen = now; // a resent SYN of a flow already peeked
            return PacketVerdict::accept;
        }
        if (it != m_tcp.end()) {
            m_provider.handleOutboundDataComplete(it->second.flow);
            m_tcp.erase(it);
        }
        FilterFlow flow = makeFlow(packet, FilterFlow::SocketType::stream);
        const NewFlowVerdict verdict = m_provider.handleNewFlow(flow);
        if (Logger::verbose())
            Logger::debug("flow " + std::to_string(flow.identifier) + " new tcp to " + *flow.endpointHostname + " port " +
                          *flow.endpointPort + (verdict == NewFlowVerdict::filterOutbound ? ": peek" : ": decided"));
        switch (verdict) {
        case NewFlowVerdict::allow:
            return PacketVerdict::allowFlow;
        case NewFlowVerdict::drop:
            return PacketVerdict::dropFlow;
        case NewFlowVerdict::filterOutbound:
            break;
        }
        if (m_tcp.size() >= kMaxTcpFlows) {
            expire(now);
            if (m_tcp.size() >= kMaxTcpFlows) {
                // Every held flow is let go: they are allowed when they go on.
                Logger::error("Too many undecided flows; letting them all pass");
                for (auto& [k, tracked] : m_tcp)
                    m_provider.handleOutboundDataComplete(tracked.flow);
                m_tcp.clear();
            }
        }
        TcpFlow& tracked = m_tcp[key];
        tracked.flow = std::move(flow);
        tracked.initialSequence = packet.sequence;
        tracked.lastSeen = now;
        if (!packet.payload.empty()) // data on the SYN (TCP Fast Open)
            return tcpData(key, tracked, packet);
        return PacketVerdict::accept;
    }

    if (it == m_tcp.end()) {
        // Not seen from its start (the daemon came later, or the flow was
        // let go): nothing to read it with, so it is allowed.
        return PacketVerdict::allowFlow;
    }
    TcpFlow& tracked = it->second;
    tracked.lastSeen = now;
    if (packet.rst || packet.fin) {
        m_provider.handleOutboundDataComplete(tracked.flow);
        m_tcp.erase(it);
        return PacketVerdict::allowFlow;
    }
    if (packet.payload.empty())
        return PacketVerdict::accept;
    return tcpData(key, tracked, packet);
}

FlowTracker::PacketVerdict FlowTracker::handleUdp(const PacketInfo& packet, Clock::time_point now) {
    const std::string key = keyOf(packet);
    if (auto it = m_udpDrops.find(key); it != m_udpDrops.end()) {
        if (now - it->second.lastSeen < kUdpDropLifetime) {
            it->second.lastSeen = now;
            return PacketVerdict::dropFlow;
        }
        m_udpDrops.erase(it);
    }

    FilterFlow flow = makeFlow(packet, FilterFlow::SocketType::datagram);
    if (Logger::verbose())
        Logger::debug("flow " + std::to_string(flow.identifier) + " new udp to " + *flow.endpointHostname + " port " +
                      *flow.endpointPort + " (" + std::to_string(packet.payload.size()) + " bytes)");
    bool drop = false;
    switch (m_provider.handleNewFlow(flow)) {
    case NewFlowVerdict::allow:
        return PacketVerdict::allowFlow;
    case NewFlowVerdict::drop:
        drop = true;
        break;
    case NewFlowVerdict::filterOutbound:
        drop = m_provider.handleOutboundData(flow, 0, packet.payload) == DataVerdict::drop;
        m_provider.handleOutboundDataComplete(flow);
        break;
    }
    if (!drop)
        return PacketVerdict::allowFlow;
    if (m_udpDrops.size() >= kMaxUdpDrops) {
        expire(now);
        if (m_udpDrops.size() >= kMaxUdpDrops)
            m_udpDrops.clear();
    }
    m_udpDrops[key] = UdpDrop{now};
    return PacketVerdict::dropFlow;
}

void FlowTracker::expire(Clock::time_point now) {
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
}

} // namespace qvfilter
