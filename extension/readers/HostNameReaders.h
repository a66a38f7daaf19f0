// Readers that find the host a new flow talks to from its first outbound
// bytes: the Host header of a plain HTTP request, the server name of a TLS
// ClientHello, and the server name inside a QUIC client Initial packet.
//
// Everything here is a pure function of its arguments: no state, no logging,
// no allocation beyond the copies returned. Every length is checked against
// the bytes present before it is used, so malformed input only ever yields
// "no host".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvfilter {

using ByteView = std::span<const uint8_t>;
using Bytes = std::vector<uint8_t>;

// Answer of the two stream readers. The HTTP reader answers found, needMore,
// notHTTP or beyondBounds; the TLS reader found, needMore, noHost or
// beyondBounds.
struct SniffResult {
    enum class Kind {
        found, // host holds a lower-case name containing at least one "."
        needMore, // a beginning of the protocol, too short to decide
        noHost, // TLS: decided, there is no usable server name
        notHTTP, // HTTP: not a request with a usable Host header
        // The bytes ran past what the reader keeps before naming a host. A
        // server may still find one further on: such a flow is never let
        // through unread.
        beyondBounds,
    };

    Kind kind = Kind::noHost;
    std::string host; // only set when kind == found
    // needMore: the bytes a decision takes at the least, when known (0: any
    // more may do). A caller may wait for that many before asking again.
    size_t needed = 0;

    static SniffResult found(std::string host) { return { Kind::found, std::move(host) }; }
    static SniffResult needMore(size_t needed = 0) { return { Kind::needMore, {}, needed }; }
    static SniffResult noHost() { return { Kind::noHost, {} }; }
    static SniffResult notHTTP() { return { Kind::notHTTP, {} }; }
    static SniffResult beyondBounds() { return { Kind::beyondBounds, {} }; }

    bool isFound() const { return kind == Kind::found; }
    bool operator==(const SniffResult& other) const { return kind == other.kind && host == other.host; }
};

// The longest ClientHello the TLS syntax allows (every variable-length part
// at its maximum); a longer one is malformed. A reader holds at most this
// much of it, plus the headers of the records it comes in.
inline constexpr size_t kMaxClientHelloBytes = 4 + 2 + 32 + (1 + 32) + (2 + 65534) + (1 + 255) + (2 + 65535);

// "found(<host>)", "needMore", "noHost" or "notHTTP"; for logs and tests.
std::string toString(const SniffResult& result);

// --- HTTP and TLS ---------------------------------------------------------

// Host of a plain HTTP request (lower-cased, port cut off): the authority of
// an absolute-form target, else the Host header field, read from the request
// line and header fields only. Any token is a method; the request line must
// carry an HTTP version, so another protocol's first line is told apart at
// once. Whitespace is taken where servers may take it: empty lines and
// blanks ahead of the method, tabs, vertical tabs, form feeds and bare CRs
// between the words, blanks before a field's colon and folded field lines.
// At most kMaxHttpHeadBytes are read: a head that runs past them without a
// Host field is beyondBounds. A cleartext HTTP/2 request (its connection
// preface) is read by http2Authority.
inline constexpr size_t kMaxHttpHeadBytes = 64 * 1024;
SniffResult httpHostHeader(ByteView bytes);

// The :authority (or host) field of the first HEADERS frame after the
// HTTP/2 connection preface, decoded from its HPACK block (static table,
// literals, Huffman-coded strings); notHTTP when bytes do not start with
// the preface.
SniffResult http2Authority(ByteView bytes);
bool startsLikeHttp2Preface(ByteView bytes);

// An HPACK Huffman-coded string; none when it is not validly coded.
std::optional<std::string> huffmanDecode(ByteView bytes);

// Server name of the ClientHello carried by the TLS records in bytes; the
// ClientHello may be spread over several handshake records and is read up
// to its own length (at most kMaxClientHelloBytes).
SniffResult tlsServerName(ByteView bytes);

// One handshake message (4-byte header included) → its server name, when it
// is a ClientHello that carries one.
std::optional<std::string> parseClientHello(ByteView message);

// A ClientHello's extensions block → the server name.
std::optional<std::string> findServerName(ByteView extensions);

// Body of a server_name extension → the first host_name entry, lower-cased,
// when it contains a ".".
std::optional<std::string> parseServerNameExtension(ByteView body);

// Reads a vector whose big-endian length prefix is `width` bytes wide
// (1 to 8) at `cursor`. On success the cursor moves past the vector; on
// failure the cursor may have moved past the prefix only.
std::optional<Bytes> readLengthPrefixedVector(size_t& cursor, ByteView bytes, size_t width);

// --- QUIC -----------------------------------------------------------------

// Server name from the first packet of a datagram, when that packet is a
// complete, authentic client Initial packet of QUIC version 1, version 2 or
// draft 29.
std::optional<std::string> quicInitialServerName(ByteView datagram);

// True for the QUIC versions whose Initial packets are read here.
bool quicVersionIsRead(uint32_t version);

struct QuicCryptoFrame {
    uint64_t offset = 0;
    Bytes data;
    bool operator==(const QuicCryptoFrame&) const = default;
};

// One decrypted client Initial packet: its connection id and its CRYPTO
// frames as they came (a ClientHello may be spread over several packets).
struct QuicInitialPacket {
    Bytes destinationConnectionId;
    std::vector<QuicCryptoFrame> crypto;
};

// Every complete, authentic client Initial packet among the coalesced
// long-header packets of a datagram (0-RTT and Handshake packets are stepped
// over; a short-header packet or anything unreadable ends the walk).
std::vector<QuicInitialPacket> quicInitialPackets(ByteView datagram);

// Client keys of one Initial packet, derived from its Destination
// Connection ID. Never kept beyond the call that derived them.
struct InitialSecrets {
    std::array<uint8_t, 16> key {}; // AES-128-GCM payload key
    std::array<uint8_t, 12> iv {}; // AEAD IV, combined with the packet number
    std::array<uint8_t, 16> hp {}; // AES-128 header-protection key

    // labelPrefix is "quic" for version 1 and "quicv2" for version 2.
    static std::optional<InitialSecrets> derive(
        ByteView destinationConnectionId, ByteView salt, std::string_view labelPrefix);
};

// HKDF-Expand-Label of TLS 1.3 over SHA-256 with an empty context.
// None only when the crypto library fails or the sizes are out of range.
std::optional<Bytes> hkdfExpandLabel(ByteView secret, std::string_view label, size_t length);

// QUIC variable-length integer at cursor; the cursor moves past it.
std::optional<uint64_t> readQuicVarint(size_t& cursor, ByteView bytes);

// One AES-128 block encryption (ECB, no padding); key and block must be
// exactly 16 bytes.
std::optional<std::array<uint8_t, 16>> aes128EncryptBlock(ByteView key, ByteView block);

// The CRYPTO frames of a decrypted Initial payload, in payload order; none
// when it has none or a frame is malformed.
std::optional<std::vector<QuicCryptoFrame>> cryptoFramesOf(ByteView payload);

// The CRYPTO stream from offset 0 as far as it runs without a gap, joined
// from frames in any order; none when no frame starts at 0.
std::optional<Bytes> joinCryptoFrames(std::vector<QuicCryptoFrame> frames);

// The CRYPTO stream from offset 0, joined from the CRYPTO frames of a
// decrypted Initial payload.
std::optional<Bytes> collectCryptoFrames(ByteView payload);

// Skips an ACK frame whose type byte has already been consumed.
bool skipAckFrame(size_t& cursor, ByteView payload, bool withEcn);

// Start-up self-test: the version 1 client key derived for the published
// test Destination Connection ID must match the published key.
bool verifyQuicKeyDerivation();

// Lower-case hexadecimal, two digits per byte.
std::string hexString(ByteView bytes);

namespace detail {
    // The expansion with a chosen TLS label prefix ("tls13 " in real use), so
    // the self-test can be shown to catch a wrong prefix.
    std::optional<Bytes> hkdfExpandLabelWithPrefix(
        ByteView secret, std::string_view tlsPrefix, std::string_view label, size_t length);
    std::optional<InitialSecrets> deriveWithPrefix(
        ByteView destinationConnectionId, ByteView salt, std::string_view labelPrefix, std::string_view tlsPrefix);
    bool verifyQuicKeyDerivationWithPrefix(std::string_view tlsPrefix);
} // namespace detail

} // namespace qvfilter
