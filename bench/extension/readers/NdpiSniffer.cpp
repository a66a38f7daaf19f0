/*
 * Wraps a single packet in hand-built IPv4 and TCP or UDP headers and asks nDPI which host name it
 * carries. The detection module is set up once with every protocol enabled and kept for the
 * object's lifetime. One flow buffer is cleared and reused by each query, so calls on the same
 * object must not overlap.
 */
#include "NdpiSniffer.h"

#include <ndpi_api.h>

#include <cstring>
#include <stdexcept>

NdpiSniffer::NdpiSniffer()
{
    m_module = ndpi_init_detection_module(ndpi_no_prefs);
    if (!m_module)
        throw std::runtime_error("nDPI initialisation failed");
    NDPI_PROTOCOL_BITMASK all;
    NDPI_BITMASK_SET_ALL(all);
    ndpi_set_protocol_detection_bitmask2(m_module, &all);
    ndpi_finalize_initialization(m_module);
    m_flowStorage.resize(SIZEOF_FLOW_STRUCT);
}

NdpiSniffer::~NdpiSniffer() { ndpi_exit_detection_module(m_module); }

std::vector<uint8_t> NdpiSniffer::ipv4Packet(bool tcp, std::span<const uint8_t> payload)
{
    const size_t l4Header = tcp ? 20 : 8;
    const size_t total = 20 + l4Header + payload.size();
    std::vector<uint8_t> packet(total, 0);
    packet[0] = 0x45;
    packet[2] = uint8_t(total >> 8);
    packet[3] = uint8_t(total);
    packet[8] = 64;
    packet[9] = tcp ? 6 : 17;
    const uint8_t source[] = { 10, 0, 0, 1 };
    const uint8_t destination[] = { 10, 0, 0, 2 };
    std::memcpy(&packet[12], source, 4);
    std::memcpy(&packet[16], destination, 4);
    // The header checksum is summed while its own bytes are still zero, then carries are folded in
    // and the result inverted. With TCP and no payload the sum is 0x9931, stored as 0x66CE.
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum += (uint32_t(packet[i]) << 8) | packet[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    packet[10] = uint8_t(~sum >> 8);
    packet[11] = uint8_t(~sum);

    uint8_t* l4 = &packet[20];
    l4[0] = 40000 >> 8;
    l4[1] = 40000 & 0xFF;
    l4[2] = 443 >> 8;
    l4[3] = 443 & 0xFF;
    if (tcp) {
        l4[7] = 1; // sequence number
        l4[11] = 1; // acknowledgement number
        l4[12] = 0x50; // header length 20
        l4[13] = 0x18; // PSH, ACK
        l4[14] = 0xFF; // window
    } else {
        // The UDP length includes its 8-byte header. The checksum stays 0, which over IPv4 means
        // none was computed.
        const size_t udpLength = 8 + payload.size();
        l4[4] = uint8_t(udpLength >> 8);
        l4[5] = uint8_t(udpLength);
    }
    std::memcpy(l4 + l4Header, payload.data(), payload.size());
    return packet;
}

std::string NdpiSniffer::serverName(std::span<const uint8_t> ipPacket)
{
    auto* flow = reinterpret_cast<ndpi_flow_struct*>(m_flowStorage.data());
    std::memset(flow, 0, SIZEOF_FLOW_STRUCT);
    ndpi_detection_process_packet(m_module, flow, ipPacket.data(), static_cast<unsigned short>(ipPacket.size()), 1000);
    // Copied out before the flow's data is released.
    std::string name(flow->host_server_name);
    ndpi_free_flow_data(flow);
    return name;
}
