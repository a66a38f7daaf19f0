// The daemon's end of a netfilter queue: receives the packets the firewall
// rules queue and answers each with a verdict. A decided flow is answered by
// re-running the hook with a mark on the packet, which the rules save on the
// connection (so the flow is not queued again) and, for a drop, answer with a
// TCP reset or an ICMP port-unreachable.
#pragma once

#include "HostNameReaders.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct mnl_socket;
struct nlmsghdr;

namespace qvfilter {

class PacketQueue {
public:
    enum class Verdict { accept, markAllow, markDrop };
    // Payload is the IP packet as far as it was copied.
    using Handler = std::function<Verdict(ByteView packet)>;

    PacketQueue(uint16_t queueNumber, uint32_t markMask, uint32_t allowMark, uint32_t dropMark);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    bool open(std::string* error);
    int fd() const;
    // Reads what is waiting and answers every packet; false on a fatal error.
    bool receive(const Handler& handler);

private:
    bool sendConfig(uint8_t command, std::string* error);
    bool sendAndAwaitAck(nlmsghdr* nlh, std::vector<char>& buf, std::string* error);
    void sendVerdict(uint32_t packetId, Verdict verdict, uint32_t packetMark);
    static int acceptStray(const nlmsghdr* nlh, void* data);

    uint16_t m_queueNumber;
    uint32_t m_markMask;
    uint32_t m_allowMark;
    uint32_t m_dropMark;
    mnl_socket* m_socket = nullptr;
    unsigned int m_portId = 0;
    unsigned int m_sequence = 0;
    std::vector<char> m_buffer;
};

} // namespace qvfilter
