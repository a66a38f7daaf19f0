// The daemon's end of a netfilter queue: receives the packets the firewall
// rules queue and answers each with a verdict. A decided flow is answered by
// re-running the hook with a mark on the packet, which the rules save on the
// connection (so the flow is not queued again) and, for a drop, answer with a
// TCP reset or an ICMP port-unreachable.
//
// Overload is answered by the kernel, closed: when the queue (sized for
// bursts of new connections) is full, a packet that should be queued is
// dropped, not let through unread; its sender resends it as for any lost
// packet. The drops are counted by the kernel and reported by overflows().
#pragma once

#include "HostNameReaders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct mnl_socket;
struct nlmsghdr;

namespace qvfilter {

class PacketQueue {
public:
    // hold: no verdict now; the caller gives one later through verdict().
    enum class Verdict { accept, markAllow, markDrop, hold };
    // Packet: the IP packet as far as it was copied. id and mark are what a
    // later verdict() for a held packet needs.
    using Handler = std::function<Verdict(ByteView packet, uint32_t id, uint32_t mark)>;

    static constexpr uint32_t kQueueLength = 16384;

    struct Overflows {
        uint64_t queueFull = 0; // dropped because the queue was full
        uint64_t unreadable = 0; // dropped because this socket's buffer was full
    };

    PacketQueue(uint16_t queueNumber, uint32_t markMask, uint32_t allowMark, uint32_t dropMark);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    bool open(std::string* error);
    int fd() const;
    // Reads what is waiting and answers every packet not held; false on a
    // fatal error. Verdicts go out together once everything waiting is read.
    bool receive(const Handler& handler);
    // Verdict for a held packet; sent with the next flush() (or receive()).
    void verdict(uint32_t packetId, Verdict verdict, uint32_t packetMark);
    void flush();
    // The kernel's drop counters of this queue, none when it cannot be read.
    std::optional<Overflows> overflows() const;

private:
    bool sendConfig(uint8_t command, std::string* error);
    bool sendAndAwaitAck(nlmsghdr* nlh, std::vector<char>& buf, std::string* error);
    static int acceptStray(const nlmsghdr* nlh, void* data);

    uint16_t m_queueNumber;
    uint32_t m_markMask;
    uint32_t m_allowMark;
    uint32_t m_dropMark;
    mnl_socket* m_socket = nullptr;
    unsigned int m_portId = 0;
    unsigned int m_sequence = 0;
    std::vector<char> m_buffer;
    std::vector<char> m_verdicts; // netlink messages waiting for flush()
};

} // namespace qvfilter
