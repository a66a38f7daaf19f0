/*
 * Checks how quicInitialServerName gets a server name out of an encrypted QUIC client Initial
 * packet, and tests the steps beneath it one by one. Those steps are deriving keys from the
 * connection id, the header protection block, variable-length integers, skipping ACK frames and
 * joining CRYPTO frames into a ClientHello. Two recorded packets and their keys anchor the results
 * to published values. The other packets come from buildInitial, which encrypts the frames of an
 * InitialPacketSpec, so a test can alter one header field or frame and still have a packet that is
 * valid otherwise.
 */
#include "HostNameReaders.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace qvfilter;
using namespace qvfilter::test;

namespace {

constexpr uint32_t kVersion2 = 0x6b3343cf;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        append(out, part);
    return out;
}

// The range is half-open: slice(hello, 100, 180) holds bytes 100 to 179. The end must not exceed
// the size, as nothing checks it here.
Bytes slice(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

// Fields other than the frames keep the spec's defaults, which the tests below rely on as a
// readable packet.
InitialPacketSpec withFrames(Bytes frames)
{
    InitialPacketSpec spec;
    spec.frames = std::move(frames);
    return spec;
}

} // namespace

TEST(QuicInitialReader, DecryptsThePublishedClientInitialPackets)
{
    const Bytes version1 = readFixture("rfc9001-client-initial.hex");
    const Bytes version2 = readFixture("rfc9369-client-initial.hex");
    ASSERT_EQ(version1.size(), 1200u);
    ASSERT_EQ(version2.size(), 1200u);
    EXPECT_EQ(quicInitialServerName(version1), "example.com");
    EXPECT_EQ(quicInitialServerName(version2), "example.com");

    // Coalesced packets after the first one are ignored.
    Bytes coalesced = version1;
    // The packet's own Length field says where it ends, so these 40 bytes must not be taken for
    // part of its ciphertext or tag; decryption would then fail.
    coalesced.insert(coalesced.end(), 40, 0xEE);
    EXPECT_EQ(quicInitialServerName(coalesced), "example.com");
}

TEST(QuicInitialReader, DerivesThePublishedKeys)
{
    // The two QUIC versions differ in the salt and in the label prefix. Mixing them up still
    // yields keys of the right size, just not ones that decrypt anything, so the values are
    // compared exactly.
    struct Case {
        const char* salt;
        const char* prefix;
        const char* key;
        const char* iv;
        const char* hp;
    };
    const Case cases[] = {
        { "38762cf7f55934b34d179ae6a4c80cadccbb7f0a", "quic", "1f369613dd76d5467730efcbe3b1a22d",
            "fa044b2f42a3fd3b46fb255c", "9f50449e04a0e810283a1e9933adedd2" },
        { "0dede3def700a6db819381be6e269dcbf9bd2ed9", "quicv2", "8b1a0bc121284290a29e0971b5cd045d",
            "91f73e2351d8fa91660e909f", "45b95e15235d6f45a6b19cbcb0294ba9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Both versions start from the same connection id, so the different keys come from the
        // salt and prefix alone.
        const auto secrets = InitialSecrets::derive(rfcDestinationConnectionId(), fromHex(c.salt), c.prefix);
        ASSERT_TRUE(secrets);
        EXPECT_EQ(hexString(secrets->key), c.key);
        EXPECT_EQ(hexString(secrets->iv), c.iv);
        EXPECT_EQ(hexString(secrets->hp), c.hp);
    }

    // The client initial secret of the version 1 sample.
    const auto clientSecret
        = hkdfExpandLabel(fromHex("7db5df06e7a69e432496adedb00851923595221596ae2ae9fb8115c1e9ed0a44"), "client in", 32);
    // Stops the test here if derivation failed, since the next line dereferences the optional.
    ASSERT_TRUE(clientSecret);
    EXPECT_EQ(hexString(*clientSecret), "c0002e8dc0d66b261d98970b9c675985f1c757edf601b6547f4a34acba6df9a9");
}

// The self-test has to fail when the "tls13 " label prefix is missing. Without the last check, a
// self-test that accepted any key would go unnoticed.
TEST(QuicInitialReader, KeySelfTestCatchesAMissingTls13Prefix)
{
    EXPECT_TRUE(verifyQuicKeyDerivation());
    EXPECT_TRUE(detail::verifyQuicKeyDerivationWithPrefix("tls13 "));
    EXPECT_FALSE(detail::verifyQuicKeyDerivationWithPrefix(""));
}

// The mask is one AES block computed from a 16-byte ciphertext sample under the header protection
// key. Header protection uses only its first five bytes, hence the ten hex digits compared.
TEST(QuicInitialReader, HeaderProtectionBlockAndHex)
{
    const auto mask
        = aes128EncryptBlock(fromHex("9f50449e04a0e810283a1e9933adedd2"), fromHex("d1b1c98dd7689fb8ec11d242b123dc9b"));
    ASSERT_TRUE(mask);
    EXPECT_EQ(hexString(*mask).substr(0, 10), "437b9aec36");
    // A key or a block that isn't exactly 16 bytes is refused, not padded or cut.
    EXPECT_FALSE(aes128EncryptBlock(Bytes(15, 0), Bytes(16, 0)));
    EXPECT_FALSE(aes128EncryptBlock(Bytes(16, 0), Bytes(17, 0)));
    // The bytes 0x00 and 0x0f show that leading zeros are kept, two digits for each byte.
    EXPECT_EQ(hexString(Bytes { 0x00, 0x0f, 0xa0, 0xff }), "000fa0ff");
    EXPECT_EQ(hexString(Bytes {}), "");
}

TEST(QuicInitialReader, ReadsVariableLengthIntegers)
{
    struct Case {
        const char* hex;
        std::optional<uint64_t> value;
        size_t cursorAfter;
    };
    // The top two bits of the first byte select a length of 1, 2, 4 or 8 bytes and the rest is the
    // value. 7bbd starts with 01, so it takes two bytes, and 0x3bbd is 15293. 4025 is 37 written
    // longer than necessary, which is accepted. When bytes are missing, the cursor must stay where
    // it was.
    const Case cases[] = {
        { "c2197c5eff14e88c", 151288809941952652ull, 8 },
        { "9d7f3e7d", 494878333, 4 },
        { "7bbd", 15293, 2 },
        { "25", 37, 1 },
        { "4025", 37, 2 },
        { "c2197c5eff14e8", std::nullopt, 0 },
        { "9d7f", std::nullopt, 0 },
        { "40", std::nullopt, 0 },
        { "", std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        size_t cursor = 0;
        EXPECT_EQ(readQuicVarint(cursor, fromHex(c.hex)), c.value);
        EXPECT_EQ(cursor, c.cursorAfter);
    }
}

// The packet's authentication covers the header as well as the payload, so a single flipped bit
// anywhere must lose the host, and so must a cut at any length. ASSERT stops at the first failure
// instead of reporting up to 1200 of them.
TEST(QuicInitialReader, AnyChangedByteOfThePacketGivesNoHost)
{
    const Bytes packet = readFixture("rfc9001-client-initial.hex");
    for (size_t i = 0; i < packet.size(); ++i) {
        Bytes changed = packet;
        changed[i] ^= 0x01;
        ASSERT_EQ(quicInitialServerName(changed), std::nullopt) << "byte " << i;
    }
    for (size_t n = 0; n < packet.size(); ++n)
        ASSERT_EQ(quicInitialServerName(ByteView(packet).first(n)), std::nullopt) << "cut " << n;
}

TEST(QuicInitialReader, ReadsOnlyClientInitialPacketsOfKnownVersions)
{
    const Bytes hello = rfcClientHello();
    const Bytes frames = cryptoFrame(0, hello);
    // Without typeBits the builder picks the Initial type that fits the version; with them a case
    // can force another first byte.
    const auto build = [&](uint32_t version, std::optional<uint8_t> typeBits) {
        InitialPacketSpec spec = withFrames(frames);
        spec.version = version;
        spec.typeBits = typeBits;
        return buildInitial(spec);
    };
    struct Case {
        const char* name;
        Bytes datagram;
        bool readable;
    };
    Bytes shortHeader = build(1, std::nullopt);
    // Clears the top bit, which marks a long header, after the packet has been encrypted.
    shortHeader[0] = 0x43;
    // The packet type sits in bits 0x30 of the first byte, and version 2 numbers the types
    // differently: Initial is 0xC0 in version 1 but 0xD0 in version 2. The reader therefore has to
    // know the version before it can judge the type, and a version 2 packet starting with 0xC0
    // must be refused.
    const std::vector<Case> cases = {
        { "version 1 Initial", build(1, std::nullopt), true },
        { "version 2 Initial", build(kVersion2, std::nullopt), true },
        { "version 1 0-RTT", build(1, 0xD0), false },
        { "version 1 Handshake", build(1, 0xE0), false },
        { "version 1 Retry", build(1, 0xF0), false },
        { "version 2 with the version 1 Initial type", build(kVersion2, 0xC0), false },
        { "version 2 Handshake", build(kVersion2, 0xF0), false },
        { "Version Negotiation", build(0, 0xC0), false },
        { "another version", build(0xff00001d, 0xC0), false },
        { "fixed bit clear", build(1, 0x80), false },
        { "short header", shortHeader, false },
        { "seven bytes", Bytes { 0xC0, 0, 0, 0, 1, 0, 0 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            quicInitialServerName(c.datagram), c.readable ? std::optional<std::string>("example.com") : std::nullopt);
    }
}

TEST(QuicInitialReader, HeaderFieldsAtTheirLimits)
{
    const Bytes frames = cryptoFrame(0, rfcClientHello());
    struct Case {
        const char* name;
        InitialPacketSpec spec;
        bool readable;
    };
    std::vector<Case> cases;
    // Each case starts from a readable spec and changes only what its name says, so an unexpected
    // result points to that field.
    const auto add = [&](const char* name, auto change, bool readable) {
        InitialPacketSpec spec = withFrames(frames);
        change(spec);
        cases.push_back({ name, spec, readable });
    };
    // Twenty bytes is the limit for the Destination Connection ID, from which the keys are
    // derived. The Source Connection ID is only stepped over, and a length of 200 is accepted.
    add(
        "Destination Connection ID of 20 bytes", [](auto& s) { s.destinationId = Bytes(20, 7); }, true);
    add(
        "Destination Connection ID of 21 bytes", [](auto& s) { s.destinationId = Bytes(21, 7); }, false);
    add(
        "empty Destination Connection ID", [](auto& s) { s.destinationId = {}; }, true);
    add(
        "long Source Connection ID", [](auto& s) { s.sourceId = Bytes(200, 1); }, true);
    add(
        "token of 4095 bytes", [](auto& s) { s.token = Bytes(4095, 9); }, true);
    add(
        "token of 4096 bytes", [](auto& s) { s.token = Bytes(4096, 9); }, false);
    // Length counts the packet number, payload and tag, so a payload of 65535 - 4 - 16 = 65515
    // bytes reaches the limit exactly and one more byte exceeds it.
    add(
        "Length of 65535", [](auto& s) { s.minPayload = 65535 - 4 - 16; }, true);
    add(
        "Length of 65536", [](auto& s) { s.minPayload = 65536 - 4 - 16; }, false);
    add(
        "1-byte packet number", [](auto& s) { s.packetNumberLength = 1; }, true);
    add(
        "2-byte packet number", [](auto& s) { s.packetNumberLength = 2; }, true);
    // A number that fills all three bytes shows that each of them is unmasked and enters the
    // nonce; a small number would hide a mistake in the upper ones.
    add(
        "3-byte packet number, larger number",
        [](auto& s) {
            s.packetNumberLength = 3;
            s.packetNumber = 0xABCDEF;
        },
        true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quicInitialServerName(buildInitial(c.spec)),
            c.readable ? std::optional<std::string>("example.com") : std::nullopt);
    }

    // A datagram cut short of the packet's end.
    const Bytes whole = buildInitial(withFrames(frames));
    EXPECT_EQ(quicInitialServerName(ByteView(whole).first(whole.size() - 1)), std::nullopt);

    // A Length too small for the packet number and the tag.
    InitialPacketSpec tiny = withFrames({});
    tiny.minPayload = 16;
    Bytes tinyPacket = buildInitial(tiny);
    // Adds up the first byte, version, id length, 8-byte Destination Connection ID, an empty
    // Source Connection ID's length and an empty token's length, so the Length field starts at
    // offset 16.
    const size_t lengthAt = 1 + 4 + 1 + 8 + 1 + 1;
    // 0x40 marks a two-byte integer, so the two bytes together read as 19.
    tinyPacket[lengthAt] = 0x40;
    tinyPacket[lengthAt + 1] = 19; // one short of 4 + 16
    EXPECT_EQ(quicInitialServerName(tinyPacket), std::nullopt);
}

TEST(QuicInitialReader, JoinsCryptoFramesOfOnePacket)
{
    const Bytes hello = rfcClientHello();
    const size_t n = hello.size();
    // The three pieces cover bytes 0 to 99, 100 to 179 and 180 to the end without a gap, so any
    // order of them rebuilds the ClientHello.
    const Bytes head = slice(hello, 0, 100);
    const Bytes middle = slice(hello, 100, 180);
    const Bytes tail = slice(hello, 180, n);
    const Bytes ping = { 0x01 };
    const Bytes padding(7, 0x00);

    struct Case {
        const char* name;
        Bytes frames;
        bool readable;
    };
    // A frame the reader can't walk past, such as an unknown type or an ACK with 1024 ranges, ends
    // the walk but keeps the CRYPTO data before it. An offset or length over its limit discards
    // the whole packet, even after a complete ClientHello. In the gap case only byte 100 is
    // missing, which leaves just the first 100 bytes usable.
    const std::vector<Case> cases = {
        { "out of order among PADDING and PING",
            concat({ padding, cryptoFrame(180, tail), ping, cryptoFrame(0, head), padding, ping,
                cryptoFrame(100, middle) }),
            true },
        { "overlapping frames",
            concat({ cryptoFrame(0, slice(hello, 0, 150)), cryptoFrame(120, slice(hello, 120, n)) }), true },
        { "a frame wholly inside the stream", concat({ cryptoFrame(0, hello), cryptoFrame(10, slice(hello, 10, 20)) }),
            true },
        { "ACK and ACK with ECN before the data",
            concat({ ackFrame(3, false), ackFrame(2, true), cryptoFrame(0, hello) }), true },
        { "ACK with 1023 ranges before the data", concat({ ackFrame(1023, false), cryptoFrame(0, hello) }), true },
        { "ACK with 1024 ranges before the data", concat({ ackFrame(1024, false), cryptoFrame(0, hello) }), false },
        { "ACK with 1024 ranges after the data", concat({ cryptoFrame(0, hello), ackFrame(1024, true) }), true },
        { "an unknown frame ends the walk, the data before it counts",
            concat({ cryptoFrame(0, hello), Bytes { 0x1c, 0x00 }, cryptoFrame(0, Bytes(5, 0xFF)) }), true },
        { "an unknown frame before the data", concat({ Bytes { 0x08 }, cryptoFrame(0, hello) }), false },
        { "the only CRYPTO frame starts at 1200", cryptoFrame(1200, hello), false },
        { "a gap leaves the stream short of the ClientHello",
            concat({ cryptoFrame(0, head), cryptoFrame(101, slice(hello, 101, n)) }), false },
        { "ClientHello continues in a second packet", cryptoFrame(0, head), false },
        { "offset 0x10000 after a usable frame", concat({ cryptoFrame(0, hello), cryptoFrame(0x10000, Bytes { 1 }) }),
            false },
        { "length 0x4001 after a usable frame", concat({ cryptoFrame(0, hello), cryptoFrame(300, Bytes(0x4001, 0)) }),
            false },
        { "no frames at all", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitialPacketSpec spec = withFrames(c.frames);
        // With 18 header bytes, a 4-byte packet number and a 16-byte tag, a payload of 1162 makes
        // a 1200-byte datagram. Longer frame lists, such as the ACKs with over a thousand ranges,
        // make a larger one.
        spec.minPayload = std::max<size_t>(1162, c.frames.size());
        EXPECT_EQ(quicInitialServerName(buildInitial(spec)),
            c.readable ? std::optional<std::string>("example.com") : std::nullopt);
    }
}

TEST(QuicInitialReader, AssemblesTheCryptoStream)
{
    const auto frame = [](uint64_t offset, std::string_view data) { return cryptoFrame(offset, bytesOf(data)); };
    struct Case {
        const char* name;
        Bytes payload;
        // An empty stream and no stream are different results: a CRYPTO frame of length zero at
        // offset 0 gives the first, a payload without CRYPTO frames the second.
        std::optional<std::string> stream;
    };
    // Chunks are ordered by offset and only bytes beyond the current end are added. With "ab" and
    // "XYZW" both at 0, the second loses its first two bytes and the result is "abZW". With chunks
    // at 0, 5 and 2, the first and last join to "abcd", which ends at 4, so the chunk at 5 is
    // dropped.
    const std::vector<Case> cases = {
        { "in order", concat({ frame(0, "abc"), frame(3, "def") }), "abcdef" },
        { "reversed", concat({ frame(3, "def"), frame(0, "abc") }), "abcdef" },
        { "overlap appends only the new part", concat({ frame(0, "abc"), frame(2, "cde") }), "abcde" },
        { "equal offsets keep their order", concat({ frame(0, "ab"), frame(0, "XYZW") }), "abZW" },
        { "contained frame adds nothing", concat({ frame(0, "abcdef"), frame(1, "BC") }), "abcdef" },
        { "a gap drops everything after it", concat({ frame(0, "ab"), frame(5, "fg"), frame(2, "cd") }), "abcd" },
        { "empty frame at 0", frame(0, ""), "" },
        { "first chunk not at 0", frame(1, "abc"), std::nullopt },
        { "no CRYPTO frame", Bytes { 0x00, 0x01, 0x00 }, std::nullopt },
        { "CRYPTO data cut", Bytes { 0x06, 0x00, 0x05, 'a', 'b' }, std::nullopt },
        { "CRYPTO offset missing", Bytes { 0x06 }, std::nullopt },
        { "CRYPTO length missing", Bytes { 0x06, 0x00 }, std::nullopt },
        { "offset 0xFFFF allowed", concat({ frame(0, "a"), frame(0xFFFF, "b") }), "a" },
        { "offset 0x10000 gives up the packet", concat({ frame(0, "a"), frame(0x10000, "b") }), std::nullopt },
        { "type written in two bytes ends the walk", concat({ frame(0, "a"), Bytes { 0x40, 0x06 } }), "a" },
        { "ACK cut ends the walk", concat({ frame(0, "a"), Bytes { 0x02, 0x01, 0x00 } }), "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = collectCryptoFrames(c.payload);
        if (c.stream) {
            EXPECT_EQ(stream, bytesOf(*c.stream));
        } else {
            EXPECT_EQ(stream, std::nullopt);
        }
    }

    // Lengths up to 0x4000 are taken; one more gives up the packet.
    const Bytes limit(0x4000, 'x');
    // The longest accepted frame must come back whole, not merely be tolerated.
    EXPECT_EQ(collectCryptoFrames(cryptoFrame(0, limit)), limit);
    EXPECT_EQ(collectCryptoFrames(cryptoFrame(0, Bytes(0x4001, 'x'))), std::nullopt);
}

TEST(QuicInitialReader, SkipsAckFrames)
{
    struct Case {
        const char* name;
        Bytes frame; // without its type byte
        bool withEcn;
        bool ok;
    };
    // skipAckFrame expects the cursor just past the frame type, so the type byte that ackFrame
    // writes is removed.
    const auto body = [](uint64_t ranges, bool ecn) {
        Bytes frame = ackFrame(ranges, ecn);
        return Bytes(frame.begin() + 1, frame.end());
    };
    // The ECN counts come last in the frame, so dropping one byte cuts them and leaves the ranges
    // complete. Without ECN the same cut hits the last range.
    Bytes ecnCut = body(1, true);
    ecnCut.pop_back();
    Bytes rangeCut = body(5, false);
    rangeCut.pop_back();
    const std::vector<Case> cases = {
        { "no ranges", body(0, false), false, true },
        { "1023 ranges", body(1023, false), false, true },
        { "1024 ranges", body(1024, false), false, false },
        { "with ECN counts", body(2, true), true, true },
        { "ECN counts cut", ecnCut, true, false },
        { "a range cut", rangeCut, false, false },
        { "empty", {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t cursor = 0;
        EXPECT_EQ(skipAckFrame(cursor, c.frame, c.withEcn), c.ok);
        if (c.ok) {
            // Must land exactly on the next frame's first byte, or the walk would read ACK fields
            // as frame types. After a failure the cursor isn't checked.
            EXPECT_EQ(cursor, c.frame.size());
        }
    }
}
