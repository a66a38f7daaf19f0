#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace webblock {

// The one request the hosts helper serves: "replace the hosts file with this
// text", answered with (ok, message). Both sides run the same executable, so
// the framing only has to agree with itself:
//   request: uint32 big-endian length, then that many UTF-8 bytes
//   reply:   one byte ok (0/1), uint32 big-endian length, UTF-8 message
class HostsHelperProtocol {
public:
    // Largest hosts text the helper writes; anything longer is refused
    // before it is even read.
    static constexpr std::uint32_t kMaximumHostsFileBytes = 1'999'999;
    // Replies are short sentences; a longer one means a broken peer.
    static constexpr std::uint32_t kMaximumMessageBytes = 64 * 1024;
    static constexpr int kHeaderBytes = 4;
    static constexpr int kReplyHeaderBytes = 5;

    struct Reply {
        bool ok = false;
        QString message;
    };

    static QByteArray encodeRequest(const QByteArray& hostsFile);
    // Length announced by a request header; needs at least kHeaderBytes.
    static std::uint32_t requestLength(const QByteArray& buffer);

    static QByteArray encodeReply(bool ok, const QString& message);
    // A whole reply from the front of `buffer`, or nothing while it is still
    // incomplete. `malformed` is set when the bytes can never become a reply.
    static std::optional<Reply> decodeReply(const QByteArray& buffer, bool* malformed);
};

} // namespace webblock
