#include "HostNameReaders.h"

#include "ByteReading.h"

#include <algorithm>

namespace qvfilter {

namespace {

    constexpr uint8_t kHandshakeRecord = 22;
    constexpr uint8_t kClientHello = 1;
    constexpr size_t kRecordHeader = 5;
    constexpr uint8_t kRecordMajorVersion = 3;
    constexpr size_t kHandshakeHeader = 4;
    constexpr uint16_t kServerNameExtension = 0;
    constexpr uint8_t kHostNameType = 0;

    std::optional<std::string> parseClientHelloView(ByteView message)
    {
        if (message.size() < 5 || message[0] != kClientHello)
            return std::nullopt;
        // Handshake header, legacy_version and random; neither the handshake
        // length nor the version is relied on.
        size_t cursor = kHandshakeHeader + 2 + 32;
        if (!detail::readVectorView(cursor, message, 1) // legacy_session_id
            || !detail::readVectorView(cursor, message, 2) // cipher_suites
            || !detail::readVectorView(cursor, message, 1)) // legacy_compression_methods
            return std::nullopt;
        const auto extensions = detail::readVectorView(cursor, message, 2);
        if (!extensions)
            return std::nullopt;
        return findServerName(*extensions);
    }

} // namespace

std::optional<Bytes> readLengthPrefixedVector(size_t& cursor, ByteView bytes, size_t width)
{
    const auto view = detail::readVectorView(cursor, bytes, width);
    if (!view)
        return std::nullopt;
    return Bytes(view->begin(), view->end());
}

std::optional<std::string> parseServerNameExtension(ByteView body)
{
    // Server name list: 2-byte list length (not relied on), then entries of
    // type (1), length (2), name. Only the first entry counts.
    if (body.size() < 5 || body[2] != kHostNameType)
        return std::nullopt;
    const size_t nameLength = (size_t(body[3]) << 8) | body[4];
    if (body.size() - 5 < nameLength)
        return std::nullopt;
    const ByteView name = body.subspan(5, nameLength);
    if (!detail::isValidUtf8(name))
        return std::nullopt;
    std::string host = detail::lowerCopy(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    if (host.find('.') == std::string::npos)
        return std::nullopt;
    return host;
}

std::optional<std::string> findServerName(ByteView extensions)
{
    size_t cursor = 0;
    while (extensions.size() - cursor >= 4) {
        const uint16_t type = uint16_t((extensions[cursor] << 8) | extensions[cursor + 1]);
        const size_t length = (size_t(extensions[cursor + 2]) << 8) | extensions[cursor + 3];
        cursor += 4;
        if (extensions.size() - cursor < length)
            return std::nullopt;
        if (type == kServerNameExtension) {
            if (auto host = parseServerNameExtension(extensions.subspan(cursor, length)))
                return host;
        }
        cursor += length;
    }
    return std::nullopt;
}

std::optional<std::string> parseClientHello(ByteView message) { return parseClientHelloView(message); }

SniffResult tlsServerName(ByteView bytes)
{
    if (bytes.empty())
        return SniffResult::needMore();
    // A client's first record has major version 3 in every TLS version, and
    // its first handshake message is a ClientHello: anything else is told
    // apart from its first bytes, not after waiting for a whole record.
    if (bytes[0] != kHandshakeRecord || (bytes.size() > 1 && bytes[1] != kRecordMajorVersion))
        return SniffResult::noHost();
    if (bytes.size() > kRecordHeader && (bytes[3] != 0 || bytes[4] != 0) && bytes[kRecordHeader] != kClientHello)
        return SniffResult::noHost();
    if (bytes.size() < kRecordHeader)
        return SniffResult::needMore();

    // Most ClientHellos sit whole in the first record: read them in place and
    // copy into a joined buffer only when a message spans records.
    Bytes joined;
    bool joining = false;
    ByteView handshake;
    size_t offset = 0;
    size_t needed = 0;
    while (bytes.size() - offset >= kRecordHeader) {
        const uint8_t type = bytes[offset];
        const size_t length = (size_t(bytes[offset + 3]) << 8) | bytes[offset + 4];
        const size_t payloadStart = offset + kRecordHeader;
        if (bytes.size() - payloadStart < length) {
            // A first record cut short may already show a length no
            // ClientHello can have.
            if (type == kHandshakeRecord && handshake.empty() && bytes.size() - payloadStart >= kHandshakeHeader
                && kHandshakeHeader
                        + ((size_t(bytes[payloadStart + 1]) << 16) | (size_t(bytes[payloadStart + 2]) << 8)
                            | bytes[payloadStart + 3])
                    > kMaxClientHelloBytes)
                return SniffResult::beyondBounds();
            needed = std::max(needed, payloadStart + length);
            break;
        }
        if (type == kHandshakeRecord) {
            const ByteView payload = bytes.subspan(payloadStart, length);
            if (!joining && handshake.empty()) {
                handshake = payload;
            } else {
                if (!joining) {
                    joined.assign(handshake.begin(), handshake.end());
                    joining = true;
                }
                joined.insert(joined.end(), payload.begin(), payload.end());
                handshake = joined;
            }
            if (handshake.size() > 3) {
                const size_t messageLength = (size_t(handshake[1]) << 16) | (size_t(handshake[2]) << 8) | handshake[3];
                if (kHandshakeHeader + messageLength > kMaxClientHelloBytes)
                    return SniffResult::beyondBounds();
                if (handshake.size() - kHandshakeHeader >= messageLength) {
                    const auto host = parseClientHelloView(handshake.first(kHandshakeHeader + messageLength));
                    return host ? SniffResult::found(*host) : SniffResult::noHost();
                }
                // The rest of the message, in records still to come.
                needed = payloadStart + length + (kHandshakeHeader + messageLength - handshake.size());
            }
        }
        offset = payloadStart + length;
    }
    return SniffResult::needMore(needed);
}

} // namespace qvfilter
