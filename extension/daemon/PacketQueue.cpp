#include "PacketQueue.h"

#include "Logger.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <sys/socket.h>

#include <libmnl/libmnl.h>
#include <libnetfilter_queue/libnetfilter_queue.h>

namespace qvfilter {

namespace {

    // A queued packet whole, as far as netlink can carry it: a long
    // ClientHello may come in one large offloaded packet.
    constexpr int kCopyRange = 0xFFFF;

    // Verdicts are gathered and sent in one write; each message is this big.
    constexpr size_t kVerdictMessageRoom = 64;
    constexpr size_t kVerdictBatchBytes = 64 * 1024;
    // Packets read before the gathered verdicts are sent.
    constexpr int kReadsPerBatch = 128;

    struct CallbackContext {
        PacketQueue* queue;
        const PacketQueue::Handler* handler;
    };

    int onPacket(const nlmsghdr* nlh, void* data)
    {
        auto* context = static_cast<CallbackContext*>(data);
        nlattr* attributes[NFQA_MAX + 1] = {};
        if (nfq_nlmsg_parse(nlh, attributes) < 0 || !attributes[NFQA_PACKET_HDR])
            return MNL_CB_OK;
        const auto* header
            = static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attributes[NFQA_PACKET_HDR]));
        const uint32_t id = ntohl(header->packet_id);
        const uint32_t mark = attributes[NFQA_MARK] ? ntohl(mnl_attr_get_u32(attributes[NFQA_MARK])) : 0;
        PacketQueue::Verdict verdict = PacketQueue::Verdict::accept;
        if (attributes[NFQA_PAYLOAD]) {
            const auto* bytes = static_cast<const uint8_t*>(mnl_attr_get_payload(attributes[NFQA_PAYLOAD]));
            const size_t length = mnl_attr_get_payload_len(attributes[NFQA_PAYLOAD]);
            verdict = (*context->handler)(ByteView(bytes, length), id, mark);
        }
        if (verdict != PacketQueue::Verdict::hold)
            context->queue->verdict(id, verdict, mark);
        return MNL_CB_OK;
    }

} // namespace

PacketQueue::PacketQueue(uint16_t queueNumber, uint32_t markMask, uint32_t allowMark, uint32_t dropMark)
    : m_queueNumber(queueNumber)
    , m_markMask(markMask)
    , m_allowMark(allowMark)
    , m_dropMark(dropMark)
    , m_buffer(0xFFFF + (MNL_SOCKET_BUFFER_SIZE / 2))
{
}

PacketQueue::~PacketQueue()
{
    if (m_socket) {
        char buf[256];
        nlmsghdr* nlh = nfq_nlmsg_put(buf, NFQNL_MSG_CONFIG, m_queueNumber);
        nfq_nlmsg_cfg_put_cmd(nlh, AF_INET, NFQNL_CFG_CMD_UNBIND);
        mnl_socket_sendto(m_socket, nlh, nlh->nlmsg_len);
        mnl_socket_close(m_socket);
    }
}

int PacketQueue::fd() const { return m_socket ? mnl_socket_get_fd(m_socket) : -1; }

bool PacketQueue::sendConfig(uint8_t command, std::string* error)
{
    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* nlh = nfq_nlmsg_put(buf.data(), NFQNL_MSG_CONFIG, m_queueNumber);
    nfq_nlmsg_cfg_put_cmd(nlh, AF_INET, command);
    return sendAndAwaitAck(nlh, buf, error);
}

int PacketQueue::acceptStray(const nlmsghdr* nlh, void* data)
{
    auto* queue = static_cast<PacketQueue*>(data);
    nlattr* attributes[NFQA_MAX + 1] = {};
    if (nfq_nlmsg_parse(nlh, attributes) >= 0 && attributes[NFQA_PACKET_HDR]) {
        const auto* header
            = static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attributes[NFQA_PACKET_HDR]));
        queue->verdict(ntohl(header->packet_id), Verdict::accept, 0);
        queue->flush();
    }
    return MNL_CB_OK;
}

bool PacketQueue::sendAndAwaitAck(nlmsghdr* nlh, std::vector<char>& buf, std::string* error)
{
    // Asking for an acknowledgement turns "another process holds this queue"
    // into an error here instead of a queue that never delivers.
    nlh->nlmsg_flags |= NLM_F_ACK;
    const unsigned int sequence = ++m_sequence;
    nlh->nlmsg_seq = sequence;
    if (mnl_socket_sendto(m_socket, nlh, nlh->nlmsg_len) < 0) {
        if (error)
            *error = std::string("netfilter queue command failed: ") + std::strerror(errno);
        return false;
    }
    // Rules left by a killed earlier run may already queue packets: those
    // that arrive before the acknowledgement are let through.
    int result = MNL_CB_OK;
    while (result == MNL_CB_OK) {
        const ssize_t n = mnl_socket_recvfrom(m_socket, buf.data(), buf.size());
        result = n < 0 ? -1 : mnl_cb_run(buf.data(), static_cast<size_t>(n), sequence, m_portId, acceptStray, this);
    }
    if (result < 0) {
        if (error)
            *error
                = std::string("netfilter queue ") + std::to_string(m_queueNumber) + " refused: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PacketQueue::open(std::string* error)
{
    m_socket = mnl_socket_open(NETLINK_NETFILTER);
    if (!m_socket) {
        *error = std::string("cannot open a netfilter socket: ") + std::strerror(errno);
        return false;
    }
    if (mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        *error = std::string("cannot bind the netfilter socket: ") + std::strerror(errno);
        return false;
    }
    m_portId = mnl_socket_get_portid(m_socket);
    if (!sendConfig(NFQNL_CFG_CMD_BIND, error))
        return false;

    std::vector<char> buf(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* nlh = nfq_nlmsg_put(buf.data(), NFQNL_MSG_CONFIG, m_queueNumber);
    nfq_nlmsg_cfg_put_params(nlh, NFQNL_COPY_PACKET, kCopyRange);
    // GSO: take large offloaded packets whole instead of having the kernel
    // cut them up for us. FAIL_OPEN stays off: a full queue drops packets
    // (they are resent) rather than letting a listed site's through.
    mnl_attr_put_u32(nlh, NFQA_CFG_FLAGS, htonl(NFQA_CFG_F_GSO));
    mnl_attr_put_u32(nlh, NFQA_CFG_MASK, htonl(NFQA_CFG_F_GSO | NFQA_CFG_F_FAIL_OPEN));
    // Room for a burst of new connections: a packet waits here only until
    // its flow's first bytes are read.
    mnl_attr_put_u32(nlh, NFQA_CFG_QUEUE_MAXLEN, htonl(kQueueLength));
    if (!sendAndAwaitAck(nlh, buf, error))
        return false;
    int one = 1;
    mnl_socket_setsockopt(m_socket, NETLINK_NO_ENOBUFS, &one, sizeof one);
    int bufferSize = 32 * 1024 * 1024;
    setsockopt(fd(), SOL_SOCKET, SO_RCVBUFFORCE, &bufferSize, sizeof bufferSize);
    return true;
}

void PacketQueue::verdict(uint32_t packetId, Verdict verdict, uint32_t packetMark)
{
    if (verdict == Verdict::hold)
        return;
    if (m_verdicts.size() + kVerdictMessageRoom > kVerdictBatchBytes)
        flush();
    const size_t at = m_verdicts.size();
    m_verdicts.resize(at + kVerdictMessageRoom);
    nlmsghdr* nlh = nfq_nlmsg_put(m_verdicts.data() + at, NFQNL_MSG_VERDICT, m_queueNumber);
    if (verdict == Verdict::accept) {
        nfq_nlmsg_verdict_put(nlh, static_cast<int>(packetId), NF_ACCEPT);
        // The rules' note for the daemon goes no further than the daemon.
        if (packetMark & m_markMask)
            nfq_nlmsg_verdict_put_mark(nlh, packetMark & ~m_markMask);
    } else {
        // Keep the packet's other mark bits: they may belong to someone else.
        const uint32_t value = verdict == Verdict::markDrop ? m_dropMark : m_allowMark;
        nfq_nlmsg_verdict_put(nlh, static_cast<int>(packetId), NF_REPEAT);
        nfq_nlmsg_verdict_put_mark(nlh, (packetMark & ~m_markMask) | value);
    }
    m_verdicts.resize(at + NLMSG_ALIGN(nlh->nlmsg_len));
}

void PacketQueue::flush()
{
    if (m_verdicts.empty())
        return;
    // Netlink takes several messages in one write and handles each.
    if (mnl_socket_sendto(m_socket, m_verdicts.data(), m_verdicts.size()) < 0)
        Logger::error(std::string("cannot send verdicts: ") + std::strerror(errno));
    m_verdicts.clear();
}

bool PacketQueue::receive(const Handler& handler)
{
    CallbackContext context { this, &handler };
    bool ok = true;
    for (int read = 0; read < kReadsPerBatch; ++read) {
        const ssize_t received = ::recv(fd(), m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (received < 0) {
            if (errno != EINTR && errno != EAGAIN && errno != ENOBUFS) {
                Logger::error(std::string("netfilter queue receive failed: ") + std::strerror(errno));
                ok = false;
            }
            break;
        }
        const int result = mnl_cb_run(m_buffer.data(), static_cast<size_t>(received), 0, m_portId, onPacket, &context);
        if (result < 0 && errno != EINTR) {
            Logger::error(std::string("netfilter queue message error: ") + std::strerror(errno));
            if (errno == EPERM || errno == EBUSY) {
                ok = false;
                break;
            }
        }
    }
    flush();
    return ok;
}

std::optional<PacketQueue::Overflows> PacketQueue::overflows() const
{
    // queue number, peer port id, waiting, copy mode, copy range, dropped
    // for a full queue, dropped for a full socket, last id, 1
    std::FILE* file = std::fopen("/proc/net/netfilter/nfnetlink_queue", "re");
    if (!file)
        return std::nullopt;
    std::optional<Overflows> found;
    unsigned int number = 0, portId = 0, waiting = 0, mode = 0, range = 0;
    unsigned long long full = 0, unreadable = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "%u %u %u %u %u %llu %llu", &number, &portId, &waiting, &mode, &range, &full, &unreadable)
                == 7
            && number == m_queueNumber) {
            found = Overflows { full, unreadable };
            break;
        }
    }
    std::fclose(file);
    return found;
}

} // namespace qvfilter
