// The parts of a queued IPv4/IPv6 packet the flow tracker needs: addresses,
// ports, TCP sequence number and flags, and the transport payload.
#pragma once

#include "HostNameReaders.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qvfilter {

struct PacketInfo {
    int family = 4; // 4 or 6
    uint8_t protocol = 0; // 6 TCP, 17 UDP
    std::array<uint8_t, 16> source {};
    std::array<uint8_t, 16> destination {};
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint32_t sequence = 0;
    bool syn = false;
    bool ack = false;
    bool fin = false;
    bool rst = false;
    ByteView payload; // may be shorter than on the wire when the copy was capped
    // Set by the caller: the firewall rules queued data of this packet's
    // connection before it (so it may not be where the connection starts).
    bool afterQueuedData = false;

    // None for anything but a whole TCP or UDP header in a first fragment.
    static std::optional<PacketInfo> parse(ByteView packet);

    std::string destinationText() const;
};

} // namespace qvfilter
