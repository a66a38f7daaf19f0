/*
 * Opens client Initial packets in a QUIC datagram and recovers the CRYPTO data that carries the
 * ClientHello. The version in the long header selects a salt and label, the destination connection
 * ID then gives the keys, and header protection must come off before the payload can be opened.
 * Frames are collected from the plaintext in packet order and joined by offset in a separate step.
 * One entry point reads a server name from the first packet alone; another walks coalesced packets
 * and returns their frames unjoined. Parsing functions share a cursor by reference, which moves
 * past what they read.
 */
#include "HostNameReaders.h"

#include "ByteReading.h"
#include "CryptoPrimitives.h"

#include <algorithm>
#include <cstring>

namespace qvfilter {

namespace {

    // What differs between versions when opening an Initial packet. Version 2 numbers its packet
    // types differently, hence 0xD0 where the others have 0xC0.
    struct QuicVersion {
        uint32_t number;
        uint8_t initialTypeBits; // first byte & 0xF0 of an Initial packet
        std::string_view labelPrefix;
        std::array<uint8_t, 20> salt;
    };

    // Draft 29 is the last draft clients still speak; its salt is the one
    // published in that draft.
    constexpr std::array<QuicVersion, 3> kVersions = { {
        { 0x00000001, 0xC0, "quic",
            { 0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17, 0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc,
                0xbb, 0x7f, 0x0a } },
        { 0x6b3343cf, 0xD0, "quicv2",
            { 0x0d, 0xed, 0xe3, 0xde, 0xf7, 0x00, 0xa6, 0xdb, 0x81, 0x93, 0x81, 0xbe, 0x6e, 0x26, 0x9d, 0xcb, 0xf9,
                0xbd, 0x2e, 0xd9 } },
        { 0xff00001d, 0xC0, "quic",
            { 0xaf, 0xbf, 0xec, 0x28, 0x99, 0x93, 0xd2, 0x4c, 0x9e, 0x97, 0x86, 0xf1, 0x9c, 0x61, 0x11, 0xe0, 0x43,
                0x90, 0xa8, 0x99 } },
    } };

    constexpr size_t kMaxConnectionId = 20;
    constexpr uint64_t kMaxTokenLength = 4096; // exclusive
    constexpr uint64_t kMaxPacketLength = 65536; // exclusive
    // This limit and the next are inclusive, unlike those marked exclusive, so a frame may end as
    // far as 65535 + 16384 = 81919 bytes into the stream.
    constexpr uint64_t kMaxCryptoOffset = 0xFFFF;
    constexpr uint64_t kMaxCryptoLength = 0x4000;
    constexpr uint64_t kMaxAckRanges = 1024; // exclusive
    constexpr size_t kTagLength = 16;
    // The sample is taken as if the packet number had its full 4 bytes, since its real length is
    // still hidden at that point.
    constexpr size_t kSampleOffset = 4;
    constexpr size_t kSampleLength = 16;

    // Index of the first non-zero byte at or after from: clients pad Initial
    // packets to 1200 bytes with PADDING frames, one zero byte each.
    size_t skipZeros(ByteView bytes, size_t from)
    {
        // Needs from <= bytes.size(), or the subtraction wraps. Eight bytes are tested at once
        // through memcpy because the data may be unaligned; a word that is not all zero is left to
        // the byte loop, so byte order does not matter.
        while (bytes.size() - from >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + from, sizeof word);
            if (word != 0)
                break;
            from += 8;
        }
        while (from < bytes.size() && bytes[from] == 0)
            ++from;
        return from;
    }

} // namespace

// The top two bits of the first byte give the size, 1, 2, 4 or 8 bytes, and the rest is the value,
// big-endian. 0x44 0xB0 has size 2 and value 0x04B0 = 1200. On failure the cursor stays where it
// was.
std::optional<uint64_t> readQuicVarint(size_t& cursor, ByteView bytes)
{
    if (cursor >= bytes.size())
        return std::nullopt;
    const size_t length = size_t(1) << (bytes[cursor] >> 6);
    if (bytes.size() - cursor < length)
        return std::nullopt;
    uint64_t value = bytes[cursor] & 0x3F;
    for (size_t i = 1; i < length; ++i)
        value = (value << 8) | bytes[cursor + i];
    cursor += length;
    return value;
}

// Starts just after the type byte and keeps none of the values. On false the cursor may be in the
// middle of the frame, so the caller must not read on from it.
bool skipAckFrame(size_t& cursor, ByteView payload, bool withEcn)
{
    // Largest Acknowledged, ACK Delay, ACK Range Count, First ACK Range.
    if (!readQuicVarint(cursor, payload) || !readQuicVarint(cursor, payload))
        return false;
    const auto rangeCount = readQuicVarint(cursor, payload);
    if (!rangeCount || *rangeCount >= kMaxAckRanges || !readQuicVarint(cursor, payload))
        return false;
    for (uint64_t i = 0; i < *rangeCount; ++i) {
        // Each range is a gap and a length.
        if (!readQuicVarint(cursor, payload) || !readQuicVarint(cursor, payload))
            return false;
    }
    if (withEcn) {
        for (int i = 0; i < 3; ++i) {
            if (!readQuicVarint(cursor, payload))
                return false;
        }
    }
    return true;
}

// Frames carry no common length field, so an unknown type or a broken ACK ends the walk, and the
// frames found so far are kept. A CRYPTO frame that is cut short or over the limits discards the
// whole payload instead. A returned list is never empty.
std::optional<std::vector<QuicCryptoFrame>> cryptoFramesOf(ByteView payload)
{
    std::vector<QuicCryptoFrame> frames;
    size_t cursor = 0;
    bool walking = true;
    while (walking && cursor < payload.size()) {
        const uint8_t type = payload[cursor++];
        switch (type) {
        case 0x00: // PADDING
            cursor = skipZeros(payload, cursor);
            break;
        case 0x01: // PING
            break;
        case 0x02: // ACK
        case 0x03: // ACK with ECN counts
            walking = skipAckFrame(cursor, payload, type == 0x03);
            break;
        case 0x06: { // CRYPTO
            const auto offset = readQuicVarint(cursor, payload);
            if (!offset || *offset > kMaxCryptoOffset)
                return std::nullopt;
            const auto length = readQuicVarint(cursor, payload);
            if (!length || *length > kMaxCryptoLength || payload.size() - cursor < *length)
                return std::nullopt;
            const ByteView data = payload.subspan(cursor, size_t(*length));
            // The frame owns a copy, because decryptInitial's plaintext is gone by the time its
            // caller uses the frames.
            frames.push_back({ *offset, Bytes(data.begin(), data.end()) });
            cursor += size_t(*length);
            break;
        }
        default: // any other frame, also a type written in more than one byte
            walking = false;
            break;
        }
    }
    if (frames.empty())
        return std::nullopt;
    return frames;
}

// Takes the frames by value so it can sort them. With 100 bytes at 0, 80 at 60 and 10 at 200, the
// second frame overlaps by 40 and adds its last 40, giving 140; the third starts past 140, so the
// result is those 140 bytes.
std::optional<Bytes> joinCryptoFrames(std::vector<QuicCryptoFrame> frames)
{
    // Stable, so of frames with the same offset the earlier one in the list supplies the shared
    // bytes.
    std::stable_sort(frames.begin(), frames.end(),
        [](const QuicCryptoFrame& a, const QuicCryptoFrame& b) { return a.offset < b.offset; });
    if (frames.empty() || frames.front().offset != 0)
        return std::nullopt;

    Bytes stream;
    for (const QuicCryptoFrame& frame : frames) {
        if (frame.offset > stream.size())
            break; // a gap: nothing after it can join the stream
        // Cannot wrap, since the gap test above ensures offset <= stream.size(). A frame already
        // covered in full adds nothing.
        const size_t overlap = stream.size() - size_t(frame.offset);
        if (overlap < frame.data.size())
            stream.insert(stream.end(), frame.data.begin() + std::ptrdiff_t(overlap), frame.data.end());
    }
    return stream;
}

std::optional<Bytes> collectCryptoFrames(ByteView payload)
{
    auto frames = cryptoFramesOf(payload);
    if (!frames)
        return std::nullopt;
    return joinCryptoFrames(std::move(*frames));
}

namespace {

    // Version of the long-header packet at the start of bytes, when it is one
    // read here.
    const QuicVersion* longHeaderVersion(ByteView bytes)
    {
        // The high bit marks a long header; short-header packets carry no version. The returned
        // pointer refers to the static table, so it stays valid.
        if (bytes.size() < 8 || (bytes[0] & 0x80) == 0)
            return nullptr;
        const uint32_t versionNumber
            = (uint32_t(bytes[1]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 8) | bytes[4];
        for (const QuicVersion& candidate : kVersions) {
            if (candidate.number == versionNumber)
                return &candidate;
        }
        return nullptr;
    }

    // Length of the long-header packet at the start of bytes (of a version read
    // here, Retry excepted), from its Length field; none when it does not fit.
    std::optional<size_t> longHeaderPacketLength(ByteView bytes, const QuicVersion& version)
    {
        // Past the first byte and the four version bytes; the two connection IDs follow.
        size_t cursor = 5;
        if (!detail::readVectorView(cursor, bytes, 1) || !detail::readVectorView(cursor, bytes, 1))
            return std::nullopt;
        // Only Initial packets have a token ahead of the Length field.
        if ((bytes[0] & 0xF0) == version.initialTypeBits) {
            const auto tokenLength = readQuicVarint(cursor, bytes);
            if (!tokenLength || bytes.size() - cursor < *tokenLength)
                return std::nullopt;
            cursor += size_t(*tokenLength);
        }
        const auto length = readQuicVarint(cursor, bytes);
        if (!length || bytes.size() - cursor < *length)
            return std::nullopt;
        return cursor + size_t(*length);
    }

    // The packet at the start of bytes, when it is a complete, authentic client
    // Initial packet; packetEnd is then where it ends.
    std::optional<QuicInitialPacket> decryptInitial(ByteView datagram, size_t* packetEnd)
    {
        const QuicVersion* version = longHeaderVersion(datagram);
        // Header protection leaves the upper four bits of the first byte readable, so the type can
        // be tested before there are any keys.
        if (!version || (datagram[0] & 0xF0) != version->initialTypeBits)
            return std::nullopt;

        size_t cursor = 5;
        const auto destinationId = detail::readVectorView(cursor, datagram, 1);
        if (!destinationId || destinationId->size() > kMaxConnectionId)
            return std::nullopt;
        if (!detail::readVectorView(cursor, datagram, 1)) // Source Connection ID
            return std::nullopt;
        const auto tokenLength = readQuicVarint(cursor, datagram);
        if (!tokenLength || *tokenLength >= kMaxTokenLength || datagram.size() - cursor < *tokenLength)
            return std::nullopt;
        cursor += size_t(*tokenLength);
        const auto length = readQuicVarint(cursor, datagram);
        if (!length || *length >= kMaxPacketLength)
            return std::nullopt;

        const size_t pn = cursor; // start of the packet number
        const size_t packetLength = size_t(*length);
        // Length counts from the packet number. The sample needs 20 bytes after pn even when the
        // packet claims to be shorter.
        if (datagram.size() < pn + kSampleOffset + kSampleLength || datagram.size() < pn + packetLength)
            return std::nullopt;

        // The keys follow from the ID the client chose for its first packet. Once it switches to
        // the server's ID, its Initial packets no longer open here and fail at the tag.
        const auto secrets = InitialSecrets::derive(*destinationId, version->salt, version->labelPrefix);
        if (!secrets)
            return std::nullopt;
        const auto mask = aes128EncryptBlock(secrets->hp, datagram.subspan(pn + kSampleOffset, kSampleLength));
        if (!mask)
            return std::nullopt;

        const uint8_t firstByte = datagram[0] ^ ((*mask)[0] & 0x0F);
        // Stored as length minus one in two protected bits, so it is read from the unmasked byte
        // and ranges from 1 to 4.
        const size_t pnLength = size_t(firstByte & 0x03) + 1;
        // Keeps the ciphertext length computed below from wrapping; it may be zero.
        if (packetLength < pnLength + kTagLength || datagram.size() < pn + pnLength)
            return std::nullopt;

        // Additional data: the header with protection removed.
        Bytes header(datagram.begin(), datagram.begin() + std::ptrdiff_t(pn + pnLength));
        header[0] = firstByte;
        std::array<uint8_t, 12> nonce = secrets->iv;
        for (size_t i = 0; i < pnLength; ++i) {
            // Unmask first: the nonce takes the real packet number, aligned to its end. With a
            // 2-byte number, mask bytes 1 and 2 are used and nonce bytes 10 and 11 change.
            header[pn + i] ^= (*mask)[1 + i];
            nonce[nonce.size() - pnLength + i] ^= header[pn + i];
        }

        const size_t payloadEnd = pn + packetLength;
        const ByteView ciphertext = datagram.subspan(pn + pnLength, payloadEnd - kTagLength - (pn + pnLength));
        const ByteView tag = datagram.subspan(payloadEnd - kTagLength, kTagLength);
        // The tag covers header and payload, so wrong keys or altered bytes give no plaintext.
        const auto plaintext = detail::aes128GcmOpen(secrets->key, nonce, header, ciphertext, tag);
        if (!plaintext)
            return std::nullopt;
        auto frames = cryptoFramesOf(*plaintext);
        if (!frames)
            return std::nullopt;
        *packetEnd = payloadEnd;
        return QuicInitialPacket { Bytes(destinationId->begin(), destinationId->end()), std::move(*frames) };
    }

} // namespace

bool quicVersionIsRead(uint32_t version)
{
    return std::any_of(
        kVersions.begin(), kVersions.end(), [&](const QuicVersion& known) { return known.number == version; });
}

// Looks only at the packet at the start of the datagram; coalesced packets after it are not read.
std::optional<std::string> quicInitialServerName(ByteView datagram)
{
    size_t end = 0;
    const auto packet = decryptInitial(datagram, &end);
    if (!packet)
        return std::nullopt;
    const auto stream = joinCryptoFrames(packet->crypto);
    if (!stream)
        return std::nullopt;
    return parseClientHello(*stream);
}

std::vector<QuicInitialPacket> quicInitialPackets(ByteView datagram)
{
    std::vector<QuicInitialPacket> packets;
    // A datagram holds at most a handful of coalesced packets; a packet
    // shorter than a long header ends the walk, so this always progresses.
    for (size_t start = 0; start < datagram.size() && packets.size() < 8;) {
        // Offsets found in rest are relative to this packet, which is why end is added to start
        // below.
        const ByteView rest = datagram.subspan(start);
        const QuicVersion* version = longHeaderVersion(rest);
        if (!version)
            break;
        size_t end = 0;
        // end is set only on success. A packet that does not open is stepped over by its Length
        // field, so an Initial packet behind it is still reached; skipped packets do not count
        // toward the limit of 8.
        if (auto packet = decryptInitial(rest, &end)) {
            packets.push_back(std::move(*packet));
        } else if (auto length = longHeaderPacketLength(rest, *version)) {
            end = *length;
        } else {
            break;
        }
        if (end == 0)
            break;
        start += end;
    }
    return packets;
}

} // namespace qvfilter
