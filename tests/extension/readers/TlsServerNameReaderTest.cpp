/*
 * Checks how a host name is read from a TLS ClientHello, at four depths: a stream of records, one
 * handshake message, its extensions block, and a single length-prefixed vector. Inputs are mostly
 * built from the inside out, with extensions wrapped in a ClientHello and that in records, then
 * cut or altered at chosen bytes. At record level the expected answer tells a found host from a
 * need for more bytes, no host, and a message beyond the limit. The inner levels answer with a
 * value or nothing. The tests share no mutable state.
 */
#include "HostNameReaders.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace qvfilter;
using namespace qvfilter::test;

namespace {

struct TlsCase {
    const char* name;
    Bytes bytes;
    SniffResult expected;
};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        append(out, part);
    return out;
}

// The name sits between two other extensions, so a reader has to step over one to reach it and
// cope with another behind it.
Bytes hello(std::string_view name)
{
    return clientHello(concat({ extension(0x000a, { 0x00, 0x02, 0x00, 0x1d }), serverNameExtension(name),
        extension(0x002b, { 0x02, 0x03, 0x04 }) }));
}

} // namespace

TEST(TlsServerNameReader, ReadsClientHellosCapturedFromRealClients)
{
    const std::vector<std::pair<std::string, std::string>> captures = {
        { "openssl-s_client-client-hello.bin", "shop.example.com" },
        { "curl-client-hello.bin", "media.example.net" },
        { "gnutls-cli-client-hello.bin", "videos.example.org" },
    };
    // The loop over prefixes needs each capture to end exactly where its ClientHello does; with
    // even one trailing byte, the longest prefix would already yield the host. ASSERT stops at the
    // first wrong length instead of reporting thousands.
    for (const auto& [file, host] : captures) {
        SCOPED_TRACE(file);
        const Bytes bytes = readFixture(file);
        EXPECT_EQ(tlsServerName(bytes), SniffResult::found(host));
        // Every shorter beginning is still undecided.
        for (size_t n = 0; n < bytes.size(); ++n)
            ASSERT_EQ(tlsServerName(ByteView(bytes).first(n)), SniffResult::needMore()) << n;
    }
}

TEST(TlsServerNameReader, AnswersTheCasesOfARecordStream)
{
    const Bytes message = hello("Upper.Example.COM");
    const size_t half = message.size() / 2;
    const Bytes firstPart(message.begin(), message.begin() + std::ptrdiff_t(half));
    const Bytes secondPart(message.begin() + std::ptrdiff_t(half), message.end());

    // A 40 KiB ClientHello (a long protocol list ahead of the name), in the
    // 16 KiB records TLS allows.
    const Bytes longHello
        = clientHello(concat({ extension(0x0010, Bytes(40000, 'a')), serverNameExtension("long.example.com") }));
    Bytes longRecords;
    // The message is 40110 bytes long, so the payloads are 16384, 16384 and 7342 bytes. Each
    // record adds a 5-byte header, which is why the cases below cut at multiples of 16389.
    for (size_t at = 0; at < longHello.size(); at += 16384)
        append(longRecords,
            record(22,
                Bytes(longHello.begin() + std::ptrdiff_t(at),
                    longHello.begin() + std::ptrdiff_t(std::min(longHello.size(), at + 16384)))));
    // The handshake header declares 0x021000 = 135168 bytes. Patching the record length from
    // 0x0006 to 0x4006 leaves the record incomplete, so the expected answer must come from the
    // declared message length and not from waiting for the record.
    Bytes beyondLimit = record(22, { 1, 0x02, 0x10, 0x00, 3, 3 });
    beyondLimit[3] = 0x40; // a record cut short, its message longer than any ClientHello

    Bytes extensionsTooLong = hello("a.example.com");
    // The sum is offset 79: handshake header, version, random, session id, cipher suites and
    // compression. Adding 1 to the high byte turns a block length of 37 into 293, more than the
    // message holds.
    extensionsTooLong[4 + 2 + 32 + 1 + 32 + 2 + 4 + 2] += 1; // high byte of the block length

    // The line between needMore and noHost is whether later bytes could still change the answer. A
    // record or message that is merely cut asks for more, while a complete message with bad
    // contents is final: the one cut inside the random declares 10 body bytes and has all 10, so
    // waiting would not help.
    const std::vector<TlsCase> cases = {
        { "server name in upper case", record(22, message), SniffResult::found("upper.example.com") },
        { "no bytes", {}, SniffResult::needMore() },
        { "record header cut", { 22, 3, 1 }, SniffResult::needMore() },
        { "application data first", record(23, message), SniffResult::noHost() },
        { "alert first", { 21, 3, 3, 0, 2, 2, 40 }, SniffResult::noHost() },
        { "ClientHello split, first record only", record(22, firstPart), SniffResult::needMore() },
        { "ClientHello split over two records", concat({ record(22, firstPart), record(22, secondPart) }),
            SniffResult::found("upper.example.com") },
        { "other record types between the parts are skipped",
            concat({ record(22, firstPart), record(20, { 1 }), record(22, secondPart) }),
            SniffResult::found("upper.example.com") },
        { "handshake header split over records",
            concat({ record(22, Bytes(message.begin(), message.begin() + 2)),
                record(22, Bytes(message.begin() + 2, message.end())) }),
            SniffResult::found("upper.example.com") },
        { "empty handshake record first", concat({ record(22, {}), record(22, message) }),
            SniffResult::found("upper.example.com") },
        { "bytes after the message are ignored", record(22, concat({ message, { 0xFF, 0xFF } })),
            SniffResult::found("upper.example.com") },
        { "no server_name extension", record(22, clientHello(extension(0x002b, { 0x02, 0x03, 0x04 }))),
            SniffResult::noHost() },
        { "no extensions at all", record(22, clientHello({})), SniffResult::noHost() },
        { "server name without a dot", record(22, hello("localhost")), SniffResult::noHost() },
        { "server name not UTF-8", record(22, hello("bad\xff.example")), SniffResult::noHost() },
        { "extensions length beyond the message", record(22, extensionsTooLong), SniffResult::noHost() },
        { "not a ClientHello", record(22, clientHello(serverNameExtension("a.example"), 2)), SniffResult::noHost() },
        { "empty ClientHello message", record(22, { 1, 0, 0, 0 }), SniffResult::noHost() },
        { "ClientHello cut inside the random", record(22, { 1, 0, 0, 10, 3, 3, 1, 2, 3, 4, 5, 6, 7, 8 }),
            SniffResult::noHost() },
        { "40 KiB ClientHello over three records", longRecords, SniffResult::found("long.example.com") },
        { "40 KiB ClientHello, last record missing", Bytes(longRecords.begin(), longRecords.begin() + 2 * 16389),
            SniffResult::needMore() },
        { "message longer than any ClientHello", beyondLimit, SniffResult::beyondBounds() },
        // Told apart from their first bytes, not after a whole record.
        { "record of another major version", { 22, 2, 0, 0x40, 0 }, SniffResult::noHost() },
        { "first message not a ClientHello, record cut", { 22, 3, 1, 0x40, 0, 2, 0 }, SniffResult::noHost() },
    };
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tlsServerName(c.bytes), c.expected);
    }

    // A cut second record keeps the reader waiting.
    const Bytes both = concat({ record(22, firstPart), record(22, secondPart) });
    // Even one missing byte must not give an answer, although the first record is complete.
    EXPECT_EQ(tlsServerName(ByteView(both).first(both.size() - 1)), SniffResult::needMore());
    // How much to wait for: at least the rest of the message.
    EXPECT_GE(tlsServerName(ByteView(longRecords).first(16389 + 10)).needed, longHello.size());
}

TEST(TlsServerNameReader, WalksTheExtensionsBlock)
{
    struct Case {
        const char* name;
        Bytes extensions;
        std::optional<std::string> expected;
    };
    // An unusable name doesn't end the walk, but a broken entry does: the entry declaring 256
    // bytes has 19 behind it, so the valid name after it must not be picked up. The list length
    // inside the body is ignored, as 0xFFFF still yields "a.b", whereas the name length is
    // checked: 9 is declared and 3 bytes remain.
    const std::vector<Case> cases = {
        { "server name after other extensions",
            concat({ extension(0x0010, { 0, 3, 2, 'h', '2' }), serverNameExtension("B.example") }), "b.example" },
        { "unusable server name, a later one is used",
            concat({ serverNameExtension("nodot"), serverNameExtension("later.example") }), "later.example" },
        { "entry body beyond the block ends the walk",
            concat({ Bytes { 0x00, 0x10, 0x01, 0x00, 0x00 }, serverNameExtension("a.example") }), std::nullopt },
        { "name type other than host_name", extension(0, serverNameBody("a.example", 1)), std::nullopt },
        { "name length beyond the body", extension(0, { 0, 8, 0, 0, 9, 'a', '.', 'b' }), std::nullopt },
        { "body shorter than an entry header", extension(0, { 0, 1, 0, 0 }), std::nullopt },
        { "list length is not relied on", extension(0, { 0xFF, 0xFF, 0, 0, 3, 'a', '.', 'b' }), "a.b" },
        { "trailing partial entry header", concat({ serverNameExtension("x"), Bytes { 0, 0, 0 } }), std::nullopt },
        { "empty block", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findServerName(c.extensions), c.expected);
    }
}

TEST(TlsServerNameReader, ClientHelloVectorsMustFitTheMessage)
{
    const Bytes good = clientHello(serverNameExtension("ok.example"));
    // ASSERT, because the checks below expect no host and would pass for the wrong reason if the
    // unaltered message did not parse.
    ASSERT_EQ(parseClientHello(good), "ok.example");
    // Offsets of the session id, cipher suites, compression and extension
    // length prefixes in the built message.
    const size_t sessionId = 38;
    const size_t cipherSuites = sessionId + 1 + 32;
    const size_t compression = cipherSuites + 2 + 4;
    const size_t extensionsLength = compression + 1 + 1;
    // For the two-byte prefixes the offset points at the low byte. The message is 100 bytes long,
    // so a length of 255 overruns it at each of the four places.
    for (size_t at : { sessionId, cipherSuites + 1, compression, extensionsLength + 1 }) {
        SCOPED_TRACE(at);
        Bytes bad = good;
        bad[at] = 0xFF;
        EXPECT_EQ(parseClientHello(bad), std::nullopt);
    }
    // Every cut of the message before its server name ends gives no host.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_EQ(parseClientHello(ByteView(good).first(n)), std::nullopt) << n;
}

TEST(TlsServerNameReader, ReadLengthPrefixedVector)
{
    struct Case {
        const char* name;
        Bytes bytes;
        size_t cursor;
        size_t width;
        std::optional<Bytes> expected;
        size_t cursorAfter; // only checked on success
    };
    // On success the cursor ends behind the body: prefix at 1, two prefix bytes and one body byte
    // give 4. The huge length guards against overflow, since with a 64-bit size_t the sum 8 +
    // (2^64 - 1) wraps to 7, and a bounds check done by addition would accept it.
    const std::vector<Case> cases = {
        { "1-byte prefix", { 2, 'a', 'b', 'c' }, 0, 1, Bytes { 'a', 'b' }, 3 },
        { "2-byte prefix from an offset", { 9, 0, 1, 'z' }, 1, 2, Bytes { 'z' }, 4 },
        { "empty vector", { 0 }, 0, 1, Bytes {}, 1 },
        { "3-byte prefix", { 0, 0, 2, 7, 8 }, 0, 3, Bytes { 7, 8 }, 5 },
        { "body runs past the end", { 3, 'a', 'b' }, 0, 1, std::nullopt, 0 },
        { "prefix cut", { 0 }, 0, 2, std::nullopt, 0 },
        { "cursor at the end", { 1, 'a' }, 2, 1, std::nullopt, 0 },
        { "cursor past the end", { 1, 'a' }, 7, 1, std::nullopt, 0 },
        { "huge length", { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1 }, 0, 8, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t cursor = c.cursor;
        EXPECT_EQ(readLengthPrefixedVector(cursor, c.bytes, c.width), c.expected);
        // Where the cursor stands after a failed read is left open, so callers can't rely on it
        // from these cases.
        if (c.expected) {
            EXPECT_EQ(cursor, c.cursorAfter);
        }
    }
}
