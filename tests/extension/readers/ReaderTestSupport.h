// Fixtures and packet builders shared by the reader tests.
#pragma once

#include "HostNameReaders.h"

#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvfilter {
// Readable SniffResult values in GoogleTest messages.
inline void PrintTo(const SniffResult& result, std::ostream* os) { *os << toString(result); }
} // namespace qvfilter

namespace qvfilter::test {

// Digits are paired high half first and every other character is skipped, so a space or line break
// may even fall inside a byte: "83 9", a line break and "4" give 0x83, 0x94. Letters a to f in
// stray text would count as digits, and an odd last digit is dropped.
inline Bytes fromHex(std::string_view hex)
{
    Bytes out;
    int high = -1;
    for (char c : hex) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(uint8_t((high << 4) | value));
            high = -1;
        }
    }
    return out;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The .hex suffix alone decides whether the content is decoded as hex text or returned raw. A file
// that can't be opened throws, so the running test fails instead of going on with empty input.
inline Bytes readFixture(const std::string& name)
{
    const std::string path = std::string(QV_READERS_FIXTURE_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + path);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (name.ends_with(".hex"))
        return fromHex(std::string(data.begin(), data.end()));
    return data;
}

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes the high byte first and keeps just the low 16 bits, so a size above 65535 would wrap
// unnoticed. 40000 (0x9C40) becomes 9C 40.
inline void appendU16(Bytes& out, size_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// --- TLS ------------------------------------------------------------------

inline Bytes extension(uint16_t type, const Bytes& body)
{
    Bytes out;
    appendU16(out, type);
    appendU16(out, body.size());
    append(out, body);
    return out;
}

// The list length counts the type byte and the two name length bytes, hence the 3: for
// "a.example", 9 bytes long, it is 12 and the whole body takes 14 bytes.
inline Bytes serverNameBody(std::string_view name, uint8_t nameType = 0)
{
    Bytes out;
    appendU16(out, name.size() + 3);
    out.push_back(nameType);
    appendU16(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

inline Bytes serverNameExtension(std::string_view name) { return extension(0, serverNameBody(name)); }

// A ClientHello handshake message (header included) with the given block
// of extensions.
inline Bytes clientHello(const Bytes& extensions, uint8_t handshakeType = 1)
{
    Bytes body = { 0x03, 0x03 };
    body.insert(body.end(), 32, 0xAB); // random
    body.push_back(32); // legacy_session_id
    body.insert(body.end(), 32, 0xCD);
    appendU16(body, 4); // cipher_suites
    append(body, { 0x13, 0x01, 0x13, 0x02 });
    append(body, { 0x01, 0x00 }); // legacy_compression_methods
    // The length is written even for an empty block, so clientHello({}) ends in 00 00 instead of
    // leaving the field out.
    appendU16(body, extensions.size());
    append(body, extensions);
    Bytes message = { handshakeType, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size()) };
    append(message, body);
    return message;
}

inline Bytes record(uint8_t type, const Bytes& payload)
{
    Bytes out = { type, 0x03, 0x01 };
    appendU16(out, payload.size());
    append(out, payload);
    return out;
}

// --- QUIC -----------------------------------------------------------------

inline const Bytes& rfcDestinationConnectionId()
{
    static const Bytes id = fromHex("8394c8f03e515708");
    return id;
}

// The top two bits of the first byte give the encoded length, so 1200 (0x04B0) takes two bytes, 44
// B0. A forced length must be 1, 2, 4 or 8 and large enough for the value; otherwise high bits are
// lost or mix with the prefix. A larger size than needed yields a valid encoding that isn't the
// shortest.
inline void appendVarint(Bytes& out, uint64_t value, size_t forcedLength = 0)
{
    size_t length = forcedLength;
    if (length == 0)
        length = value < 64 ? 1 : value < 16384 ? 2 : value < (1u << 30) ? 4 : 8;
    const uint8_t prefix = length == 1 ? 0x00 : length == 2 ? 0x40 : length == 4 ? 0x80 : 0xC0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = uint8_t(value >> (8 * (length - 1 - i)));
        if (i == 0)
            b |= prefix;
        out.push_back(b);
    }
}

// The forced length applies to the length field alone; the offset keeps its shortest form.
inline Bytes cryptoFrame(uint64_t offset, ByteView data, size_t forcedLengthBytes = 0)
{
    Bytes out = { 0x06 };
    appendVarint(out, offset);
    appendVarint(out, data.size(), forcedLengthBytes);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes ackFrame(uint64_t rangeCount, bool withEcn)
{
    Bytes out = { uint8_t(withEcn ? 0x03 : 0x02) };
    appendVarint(out, 5000); // largest acknowledged
    appendVarint(out, 10); // delay
    appendVarint(out, rangeCount);
    appendVarint(out, 0); // first range
    for (uint64_t i = 0; i < rangeCount; ++i) {
        appendVarint(out, 1); // gap
        appendVarint(out, 0); // range length
    }
    if (withEcn) {
        appendVarint(out, 1);
        appendVarint(out, 2);
        appendVarint(out, 3);
    }
    return out;
}

// packetNumberLength must be 1 to 4, because two bits of the first byte carry it minus one. With
// the defaults, 22 header bytes, 1162 of payload and a 16-byte tag make 1200.
struct InitialPacketSpec {
    uint32_t version = 1;
    std::optional<uint8_t> typeBits; // first byte & 0xF0; the version's Initial by default
    Bytes destinationId = rfcDestinationConnectionId();
    Bytes sourceId;
    Bytes token;
    Bytes frames; // plaintext; padded with PADDING to minPayload
    size_t minPayload = 1162; // as in the RFC sample: a 1200-byte datagram
    uint32_t packetNumber = 2;
    size_t packetNumberLength = 4;
};

// A protected client Initial packet, built the way a client builds one.
inline Bytes buildInitial(const InitialPacketSpec& spec)
{
    // Any other version number falls back to the version 1 salt, labels and type bits, while its
    // own number still goes into the header.
    const bool v2 = spec.version == 0x6b3343cf;
    const Bytes salt
        = fromHex(v2 ? "0dede3def700a6db819381be6e269dcbf9bd2ed9" : "38762cf7f55934b34d179ae6a4c80cadccbb7f0a");
    const auto secrets = InitialSecrets::derive(spec.destinationId, salt, v2 ? "quicv2" : "quic");
    if (!secrets)
        throw std::runtime_error("key derivation failed");

    Bytes payload = spec.frames;
    if (payload.size() < spec.minPayload)
        payload.resize(spec.minPayload, 0x00);

    const uint8_t typeBits = spec.typeBits.value_or(v2 ? 0xD0 : 0xC0);
    Bytes packet = { uint8_t(typeBits | (spec.packetNumberLength - 1)) };
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(uint8_t(spec.version >> shift));
    packet.push_back(uint8_t(spec.destinationId.size()));
    append(packet, spec.destinationId);
    packet.push_back(uint8_t(spec.sourceId.size()));
    append(packet, spec.sourceId);
    appendVarint(packet, spec.token.size());
    append(packet, spec.token);
    // The length covers packet number, payload and tag. By default that is 4 + 1162 + 16 = 1182,
    // written as 44 9E; it is never shortened to one byte.
    const size_t length = spec.packetNumberLength + payload.size() + 16;
    appendVarint(packet, length, length < 16384 ? 2 : 4);
    const size_t pnOffset = packet.size();
    for (size_t i = 0; i < spec.packetNumberLength; ++i)
        packet.push_back(uint8_t(spec.packetNumber >> (8 * (spec.packetNumberLength - 1 - i))));

    // The packet number is XORed into the right-hand end of the IV. Since the encoded bytes are
    // used, it must fit in packetNumberLength for the nonce to match the full number.
    std::array<uint8_t, 12> nonce = secrets->iv;
    for (size_t i = 0; i < spec.packetNumberLength; ++i)
        nonce[12 - spec.packetNumberLength + i] ^= packet[pnOffset + i];

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes sealed(payload.size() + 16);
    int written = 0;
    // The cipher has to be chosen before the nonce length, and both before key and nonce. The call
    // without an output buffer feeds in the header as associated data, so the header must be
    // complete but not yet masked. The tag goes into the 16 bytes after the ciphertext.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, secrets->key.data(), nonce.data()) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &written, packet.data(), int(packet.size())) == 1
        && EVP_EncryptUpdate(ctx, sealed.data(), &written, payload.data(), int(payload.size())) == 1
        && EVP_EncryptFinal_ex(ctx, sealed.data() + written, &written) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + payload.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("sealing failed");
    append(packet, sealed);

    // The sample is ciphertext, so this has to follow sealing. It starts 4 bytes after the packet
    // number offset whatever the real packet number length, which means packet number and payload
    // together need at least 4 bytes for 16 to be left.
    const auto mask = aes128EncryptBlock(secrets->hp, ByteView(packet).subspan(pnOffset + 4, 16));
    if (!mask)
        throw std::runtime_error("header protection failed");
    // A long header has just its low four bits masked, so the form and type bits stay readable
    // before any key is derived.
    packet[0] ^= (*mask)[0] & 0x0F;
    for (size_t i = 0; i < spec.packetNumberLength; ++i)
        packet[pnOffset + i] ^= (*mask)[1 + i];
    return packet;
}

// The ClientHello carried by the RFC 9001 sample (server name example.com).
inline Bytes rfcClientHello()
{
    const Bytes frame = readFixture("rfc9001-client-hello-crypto-frame.hex");
    return Bytes(frame.begin() + 4, frame.end()); // type, 1-byte offset, 2-byte length
}

} // namespace qvfilter::test
