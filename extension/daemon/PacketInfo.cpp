/*
 * Reads a raw IP packet into addresses, ports, TCP fields and payload, checking each length before
 * the bytes behind it are used. The IP version in the first four bits picks the branch, which
 * finds where the transport header starts and passes the rest to one shared TCP and UDP reader. A
 * failed check at either level gives no result, so a caller never sees a half-filled record. The
 * payload is a subspan of the given packet, whose bytes must stay in place while it is used.
 */
#include "PacketInfo.h"

#include <arpa/inet.h>

namespace qvfilter {

namespace {

    uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
    uint32_t be32(const uint8_t* p)
    {
        // The casts come before the shifts: a byte of 0x80 or more promoted to int would reach the
        // sign bit when shifted by 24.
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
            | (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }

    bool parseTransport(PacketInfo& info, ByteView rest)
    {
        if (info.protocol == 6) {
            if (rest.size() < 20)
                return false;
            // The upper four bits count 32-bit words: 5 means 20 bytes, the minimum, and 8 means
            // 32, so 12 bytes of options are skipped.
            const size_t headerLength = static_cast<size_t>(rest[12] >> 4) * 4;
            if (headerLength < 20 || headerLength > rest.size())
                return false;
            info.sourcePort = be16(&rest[0]);
            info.destinationPort = be16(&rest[2]);
            info.sequence = be32(&rest[4]);
            const uint8_t flags = rest[13];
            info.fin = flags & 0x01;
            info.syn = flags & 0x02;
            info.rst = flags & 0x04;
            info.ack = flags & 0x10;
            info.payload = rest.subspan(headerLength);
            return true;
        }
        if (info.protocol == 17) {
            if (rest.size() < 8)
                return false;
            info.sourcePort = be16(&rest[0]);
            info.destinationPort = be16(&rest[2]);
            const size_t udpLength = be16(&rest[4]);
            size_t payloadLength = rest.size() - 8;
            // The length field includes the 8-byte header and may only shorten the payload: with
            // 30 bytes here, a field of 20 gives 12 and a field of 100 keeps 22.
            if (udpLength >= 8 && udpLength - 8 < payloadLength)
                payloadLength = udpLength - 8;
            info.payload = rest.subspan(8, payloadLength);
            return true;
        }
        return false;
    }

} // namespace

std::optional<PacketInfo> PacketInfo::parse(ByteView packet)
{
    if (packet.empty())
        return std::nullopt;
    PacketInfo info;
    const int version = packet[0] >> 4;
    if (version == 4) {
        if (packet.size() < 20)
            return std::nullopt;
        const size_t headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (headerLength < 20 || headerLength > packet.size())
            return std::nullopt;
        const uint16_t fragment = be16(&packet[6]);
        // The low 13 bits are the fragment offset. The flag bits above them are ignored, so a
        // first fragment with more to follow is still read.
        if ((fragment & 0x1FFF) != 0)
            return std::nullopt; // not the first fragment: no transport header
        size_t total = be16(&packet[2]);
        if (total < headerLength || total > packet.size())
            total = packet.size(); // GSO packets and capped copies
        info.family = 4;
        info.protocol = packet[9];
        // IPv4 fills the first four bytes of each array; the other twelve stay zero.
        std::copy(&packet[12], &packet[16], info.source.begin());
        std::copy(&packet[16], &packet[20], info.destination.begin());
        if (!parseTransport(info, packet.subspan(headerLength, total - headerLength)))
            return std::nullopt;
        return info;
    }
    if (version == 6) {
        if (packet.size() < 40)
            return std::nullopt;
        info.family = 6;
        std::copy(&packet[8], &packet[24], info.source.begin());
        std::copy(&packet[24], &packet[40], info.destination.begin());
        uint8_t next = packet[6];
        size_t offset = 40;
        // Hop-by-hop, routing and destination options may come first;
        // anything else (a fragment header included) is not followed.
        for (int guard = 0; guard < 8 && (next == 0 || next == 43 || next == 60); ++guard) {
            if (offset + 8 > packet.size())
                return std::nullopt;
            const uint8_t following = packet[offset];
            // The length byte counts 8-byte units beyond the first: 0 means 8 bytes and 2 means
            // 24, so offset advances on each pass.
            const size_t length = (static_cast<size_t>(packet[offset + 1]) + 1) * 8;
            if (offset + length > packet.size())
                return std::nullopt;
            next = following;
            offset += length;
        }
        info.protocol = next;
        if (!parseTransport(info, packet.subspan(offset)))
            return std::nullopt;
        return info;
    }
    return std::nullopt;
}

std::string PacketInfo::destinationText() const
{
    char text[INET6_ADDRSTRLEN] = {};
    // The family decides whether 4 or 16 bytes are read; the buffer is sized for the longer IPv6
    // text and so fits both.
    inet_ntop(family == 4 ? AF_INET : AF_INET6, destination.data(), text, sizeof text);
    return text;
}

} // namespace qvfilter
