#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace webblock {

// The hosts helper's wire format. A request names an operation and carries
// nothing else: the helper works out the new hosts file itself, so no peer
// can ever choose what root writes. Both sides run the same executable, so
// the framing only has to agree with itself:
//   request: one byte, the operation
//   reply:   one byte ok (0/1), uint32 big-endian length, UTF-8 message
class HostsHelperProtocol {
public:
    enum class Operation : std::uint8_t {
        // Take the first fenced block of ours out of the hosts file.
        RemoveManagedBlock = 1,
    };

    static constexpr int kRequestBytes = 1;
    // Replies are short sentences; a longer one means a broken peer.
    static constexpr std::uint32_t kMaximumMessageBytes = 64 * 1024;
    static constexpr int kReplyHeaderBytes = 5;

    struct Reply {
        bool ok = false;
        QString message;
    };

    static QByteArray encodeRequest(Operation operation);
    // The operation at the front of `buffer`; nothing for an unknown byte
    // (an old client sending a text, or any other peer speaking nonsense).
    static std::optional<Operation> decodeRequest(const QByteArray& buffer);
    static QString unknownRequestMessage(); // "Unknown request"

    static QByteArray encodeReply(bool ok, const QString& message);
    // A whole reply from the front of `buffer`, or nothing while it is still
    // incomplete. `malformed` is set when the bytes can never become a reply.
    static std::optional<Reply> decodeReply(const QByteArray& buffer, bool* malformed);
};

} // namespace webblock
