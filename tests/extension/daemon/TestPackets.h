// Bytes a client would send, built for the tests: TLS ClientHello records,
// HTTP requests, QUIC Initial datagrams, and IPv4/IPv6 TCP/UDP packets.
#pragma once

#include "HostNameReaders.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using qvfilter::Bytes;

// One TLS record holding a ClientHello with the given server name.
Bytes tlsClientHello(const std::string& serverName, size_t padding = 0);
// The ClientHello handshake message alone.
Bytes tlsClientHelloMessage(const std::string& serverName, size_t padding = 0);
Bytes httpRequest(const std::string& host, uint16_t port = 0);
// A complete, encrypted QUIC client Initial datagram (1200 bytes) of
// version 1, or of draft 29 (0xff00001d).
Bytes quicInitial(const std::string& serverName, uint32_t version = 1);
// A client's first flight whose ClientHello (made long, as one with a
// post-quantum key share is) spans `packets` Initial datagrams, each
// encrypted with the keys of the connection id; optionally last packet first.
std::vector<Bytes> quicInitialFlight(
    const std::string& serverName, size_t packets, bool reversed = false, const Bytes& connectionId = {});
// A 0-RTT packet (its payload not readable without the session's keys).
Bytes quicZeroRtt(size_t size = 300);

struct Endpoints {
    int family = 4;
    std::array<uint8_t, 16> source {};
    std::array<uint8_t, 16> destination {};
    uint16_t sourcePort = 40000;
    uint16_t destinationPort = 443;
};

Endpoints loopback4(uint16_t sourcePort, uint16_t destinationPort);
Endpoints loopback6(uint16_t sourcePort, uint16_t destinationPort);

// flags: 0x02 SYN, 0x10 ACK, 0x01 FIN, 0x04 RST.
Bytes tcpPacket(const Endpoints& e, uint32_t sequence, uint8_t flags, const Bytes& payload = {});
Bytes udpPacket(const Endpoints& e, const Bytes& payload);

} // namespace testsupport
