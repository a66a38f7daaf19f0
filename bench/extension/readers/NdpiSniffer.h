// The baseline the readers are measured against: nDPI's own TLS and QUIC
// dissectors, asked for the server name of one packet of a fresh flow.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ndpi_detection_module_struct;
struct ndpi_flow_struct;

class NdpiSniffer {
public:
    NdpiSniffer();
    ~NdpiSniffer();
    NdpiSniffer(const NdpiSniffer&) = delete;
    NdpiSniffer& operator=(const NdpiSniffer&) = delete;

    // An IPv4 packet from 10.0.0.1:40000 to 10.0.0.2:443 carrying payload.
    static std::vector<uint8_t> ipv4Packet(bool tcp, std::span<const uint8_t> payload);

    // Runs one IPv4 packet through a fresh flow; the host name nDPI read
    // (empty when none).
    std::string serverName(std::span<const uint8_t> ipPacket);

private:
    ndpi_detection_module_struct* m_module = nullptr;
    std::vector<uint8_t> m_flowStorage;
};
