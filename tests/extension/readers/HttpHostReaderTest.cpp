/*
 * Checks how httpHostHeader finds the host a client asks for, in HTTP/1 requests and in cleartext
 * HTTP/2. Tables pair raw bytes with one of the expected results: a host found, more bytes needed,
 * not HTTP, or a search that ran beyond its bounds. The HTTP/2 tests build their input in layers,
 * with header fields joined into a block, the block wrapped by frame and the frames placed after
 * the connection preface by http2Request. The last test calls huffmanDecode directly, the decoding
 * that Huffman-coded names and values depend on.
 */
#include "HostNameReaders.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace qvfilter;
using namespace qvfilter::test;

namespace {

// The request is a std::string, not a C string, because some cases contain NUL bytes.
struct HttpCase {
    const char* name;
    std::string request;
    SniffResult expected;
};

std::string padded(std::string head, size_t total)
{
    // Taking the larger size means a head already longer than total is kept whole; resize alone
    // would cut it.
    head.resize(std::max(total, head.size()), 'a');
    return head;
}

} // namespace

TEST(HttpHostReader, AnswersTheCasesOfARequestStream)
{
    // The Host line is complete but the X-Pad line is left open, so padding it never produces the
    // empty line that ends a header. Only the size then decides between needMore and found.
    const std::string big = "GET / HTTP/1.1\r\nHost: Big.Example.net\r\nX-Pad: ";
    // Literals with a NUL byte inside pass their length explicitly, since the string would
    // otherwise stop there. In the case whose host value comes near the end of the bytes read, the
    // padding stops 30 bytes short of the limit, the line break and Host field add 24 and the last
    // piece adds 6. The request is then exactly kMaxHttpHeadBytes long and has to be decided
    // without an empty line.
    const std::vector<HttpCase> cases = {
        { "host with port and mixed case", "GET / HTTP/1.1\r\nHost: Shop.Example.COM:8080\r\nAccept: */*\r\n\r\n",
            SniffResult::found("shop.example.com") },
        { "cut before the empty line", "GET / HTTP/1.1\r\nHost: Shop.Example.COM:8080\r\n", SniffResult::needMore() },
        { "only the method so far", "GET ", SniffResult::needMore() },
        { "64 KiB less one without header end", padded(big, kMaxHttpHeadBytes - 1), SniffResult::needMore() },
        { "64 KiB without header end decides", padded(big, kMaxHttpHeadBytes), SniffResult::found("big.example.net") },
        // A server may still find a Host further on.
        { "64 KiB, no host", padded("GET / HTTP/1.1\r\nX-Pad: ", kMaxHttpHeadBytes), SniffResult::beyondBounds() },
        { "64 KiB of target", padded("GET /", kMaxHttpHeadBytes), SniffResult::beyondBounds() },
        // Longer than any server takes a request line: another protocol.
        { "letters beyond any method", std::string(16 * 1024 + 1, 'x'), SniffResult::notHTTP() },
        { "letters up to the longest method", std::string(16 * 1024, 'x'), SniffResult::needMore() },
        { "host value runs to the end of the bytes read",
            padded("POST / HTTP/1.1\r\nX-Pad: ", kMaxHttpHeadBytes - 30) + "\r\nHost: tail.example.org" + "\r\nX: b",
            SniffResult::found("tail.example.org") },
        { "host after 9 KiB of other fields",
            padded("GET / HTTP/1.1\r\nX-Pad: ", 9000) + "\r\nHost: late.example\r\n\r\n",
            SniffResult::found("late.example") },
        { "empty lines before the request line", "\r\n\r\nGET / HTTP/1.1\r\nHost: early.example\r\n\r\n",
            SniffResult::found("early.example") },
        { "lines ending in a bare LF", "GET / HTTP/1.1\nHost: lf.example\n\n", SniffResult::found("lf.example") },
        { "absolute-form target", "GET http://Abs.Example/x HTTP/1.1\r\nHost: other.example\r\n\r\n",
            SniffResult::found("abs.example") },
        { "absolute-form with user and port", "GET HTTPS://user@abs.example:8080?q HTTP/1.1\r\n",
            SniffResult::found("abs.example") },
        { "HTTP/1.0 without Host", "GET / HTTP/1.0\r\nAccept: */*\r\n\r\n", SniffResult::notHTTP() },
        { "not UTF-8 before the Host field", "GET / HTTP/1.1\r\nX-A: \xff\xfe\r\nHost: a.example\r\n\r\n",
            SniffResult::found("a.example") },
        { "host not UTF-8", "GET / HTTP/1.1\r\nHost: a\xff.example\r\n\r\n", SniffResult::notHTTP() },
        { "no host field", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", SniffResult::notHTTP() },
        { "single-label host", "GET / HTTP/1.1\r\nHost: intranet:80\r\n\r\n", SniffResult::notHTTP() },
        { "bracketed IPv6", "GET / HTTP/1.1\r\nHost: [2001:db8::1]:443\r\n\r\n", SniffResult::notHTTP() },
        { "IPv4 stays as is", "GET / HTTP/1.1\r\nHost: 192.0.2.7:8080\r\n\r\n", SniffResult::found("192.0.2.7") },
        { "trailing dot stays", "GET / HTTP/1.1\r\nHost: Example.org.\r\n\r\n", SniffResult::found("example.org.") },
        { "empty host value", "GET / HTTP/1.1\r\nHost:\r\n\r\n", SniffResult::notHTTP() },
        { "spaces and tabs trimmed", "GET / HTTP/1.1\r\nhOsT:\t  Tabs.Example.org \t\r\n\r\n",
            SniffResult::found("tabs.example.org") },
        { "empty pieces before the host dropped", "GET / HTTP/1.1\r\nHost: :a.example.com\r\n\r\n",
            SniffResult::found("a.example.com") },
        { "request line is never the host", "GET /host:evil.example HTTP/1.1\r\nHost: good.example\r\n\r\n",
            SniffResult::found("good.example") },
        { "a field ending in host is not Host", "GET / HTTP/1.1\r\nX-Forwarded-Host: other.example\r\n\r\n",
            SniffResult::notHTTP() },
        { "first Host field wins", "GET / HTTP/1.1\r\nHost: first.example\r\nHost: second.example\r\n\r\n",
            SniffResult::found("first.example") },
        { "WebDAV method", "PROPFIND / HTTP/1.1\r\nHost: dav.example.com\r\n\r\n",
            SniffResult::found("dav.example.com") },
        { "any token is a method", "M-SEARCH.1 * HTTP/1.1\r\nHost: ssdp.example\r\n\r\n",
            SniffResult::found("ssdp.example") },
        { "method cut before its space", "MKCO", SniffResult::needMore() },
        { "method followed by a tab", "GET\t/ HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::found("a.example") },
        { "binary body after the header",
            std::string(
                "POST /ocsp HTTP/1.1\r\nHost: ocsp.example.com\r\nContent-Length: 4\r\n\r\n\x30\x82\xff\xfe", 70),
            SniffResult::found("ocsp.example.com") },
        { "a Host line in the body is not a field",
            "POST / HTTP/1.1\r\nContent-Length: 22\r\n\r\n\r\nHost: body.example\r\n", SniffResult::notHTTP() },
        { "NUL ends the host", std::string("GET / HTTP/1.1\r\nHost: nul.example\0.other.net\r\n\r\n", 48),
            SniffResult::found("nul.example") },
        { "lower-case method", "connect a.example:443 HTTP/1.1\r\nHost: A.example:443\r\n\r\n",
            SniffResult::found("a.example") },
        { "TLS bytes", std::string("\x16\x03\x01\x00\x05hello", 10), SniffResult::notHTTP() },
        { "invalid UTF-8", "GET /\xff HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::found("a.example") },
        { "cut inside a multi-byte character", "GET /caf\xc3", SniffResult::needMore() },
        { "overlong encoding", "GET /\xc0\xaf HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::found("a.example") },
        { "valid multi-byte path", "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: Cafe.example\r\n\r\n",
            SniffResult::found("cafe.example") },
        { "empty", "", SniffResult::notHTTP() },
        // Whitespace servers may take: blanks ahead of the method, any of
        // SP, HTAB, VT, FF and a bare CR between the words of the request
        // line, blanks before a field's colon, a folded Host value.
        { "blanks before the method", " \t GET / HTTP/1.1\r\nHost: ws.example\r\n\r\n",
            SniffResult::found("ws.example") },
        { "other whitespace between the words", "GET\v\f/\r\tHTTP/1.1\r\nHost: ws.example\r\n\r\n",
            SniffResult::found("ws.example") },
        { "blank before the colon", "GET / HTTP/1.1\r\nHost\t : ws.example\r\n\r\n", SniffResult::found("ws.example") },
        { "folded Host value", "GET / HTTP/1.1\r\nHost:\r\n\t ws.example\r\nAccept: */*\r\n\r\n",
            SniffResult::found("ws.example") },
        { "folded Host value, bare LF", "GET / HTTP/1.1\nHost:\n ws.example\n\n", SniffResult::found("ws.example") },
        { "a field name with a blank is another field", "GET / HTTP/1.1\r\nHost-x: a\r\nHost y: b.example\r\n\r\n",
            SniffResult::notHTTP() },
        // Other protocols' first lines, and HTTP/0.9, are decided at once.
        { "SSH banner", "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n", SniffResult::notHTTP() },
        { "SMTP greeting", "EHLO mail.example\r\n", SniffResult::notHTTP() },
        { "IMAP command", "a001 CAPABILITY\r\n", SniffResult::notHTTP() },
        { "IMAP login, no line end yet", "a001 LOGIN user secret", SniffResult::notHTTP() },
        { "HTTP/0.9", "GET /\r\n", SniffResult::notHTTP() },
        { "version cut", "GET / HT", SniffResult::needMore() },
        { "lower-case version", "GET / http/1.1\r\nHost: v.example\r\n\r\n", SniffResult::found("v.example") },
    };
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(httpHostHeader(bytesOf(c.request)), c.expected);
        // The provider then asks the TLS reader, which gives such bytes up.
        if (c.expected == SniffResult::notHTTP() && !c.request.empty() && c.request[0] != 0x16) {
            // The two readers have to agree that these bytes are finished with. The empty request
            // is left out, and so is the one starting with 0x16, the TLS handshake record type,
            // which the TLS reader could take for its own.
            EXPECT_EQ(tlsServerName(bytesOf(c.request)), SniffResult::noHost());
        }
    }
}

TEST(HttpHostReader, EveryMethodPrefixIsARequest)
{
    // The mixed-case and lower-case entries show that the method isn't compared with a list of
    // upper-case names.
    for (const char* method :
        { "GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "CONNECT", "Get", "delete" }) {
        SCOPED_TRACE(method);
        const std::string request = std::string(method) + " / HTTP/1.1\r\nHost: m.example.com\r\n\r\n";
        EXPECT_EQ(httpHostHeader(bytesOf(request)), SniffResult::found("m.example.com"));
    }
}

TEST(HttpHostReader, ReadsTheHostOfARequestCapturedFromCurl)
{
    const Bytes request = readFixture("curl-http-request.bin");
    EXPECT_EQ(httpHostHeader(request), SniffResult::found("shop.example.com"));
    // The same request arriving a byte at a time waits until the header ends.
    for (size_t n = 4; n + 2 <= request.size(); ++n) {
        // Prefixes run from 4 bytes to two short of the whole request. The Host value is complete
        // in the longer ones, yet the answer stays needMore until the header has ended.
        SCOPED_TRACE(n);
        EXPECT_EQ(httpHostHeader(ByteView(request).first(n)), SniffResult::needMore());
    }
}

namespace {

Bytes http2Request(std::initializer_list<Bytes> frames)
{
    // The fixed 24 bytes an HTTP/2 client sends first. They look like a request line followed by
    // an empty line, so the reader has to recognise them before treating the input as HTTP/1.
    const std::string preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    Bytes out(preface.begin(), preface.end());
    for (const Bytes& frame : frames)
        append(out, frame);
    return out;
}

Bytes frame(uint8_t type, uint8_t flags, const Bytes& payload)
{
    // The nine-byte frame header: a 24-bit big-endian payload length, type, flags and a 32-bit
    // stream identifier, here 1. A 20-byte payload gives the length bytes 0, 0, 0x14.
    Bytes out { uint8_t(payload.size() >> 16), uint8_t(payload.size() >> 8), uint8_t(payload.size()), type, flags, 0, 0,
        0, 1 };
    append(out, payload);
    return out;
}

// A header block of `count` other fields (":method GET", indexed) ahead of
// the fields of `block`.
Bytes manyFields(size_t count, const Bytes& block)
{
    // Each added field takes one byte: the high bit marks an indexed field and the low seven bits
    // hold static index 2. A count of 70 therefore puts exactly 70 fields and 70 bytes ahead of
    // the block.
    Bytes out(count, 0x82);
    append(out, block);
    return out;
}

} // namespace

// Covers the framing around a header block: frames before it, a block split over two frames,
// padding, priority and cuts. In the frames built here, type 0x1 is HEADERS and 0x9 CONTINUATION;
// flag 0x4 ends the header block and 0x1 ends the stream.
TEST(HttpHostReader, ReadsTheAuthorityOfACleartextHttp2Request)
{
    // The header blocks of the HPACK specification's request examples:
    // GET http://www.example.com/, its authority a literal with an indexed
    // name, plain and Huffman-coded.
    const Bytes plain = fromHex("828684410f7777772e6578616d706c652e636f6d");
    const Bytes huffman = fromHex("828684418cf1e3c2e5f23a6ba0ab90f4ff");
    Bytes literalName = fromHex("828684");
    append(literalName, fromHex("400a3a617574686f72697479")); // ":authority", incremental indexing
    append(literalName, fromHex("0f7777772e6578616d706c652e636f6d"));
    const Bytes settings = frame(0x4, 0, {});
    // The split falls right after the length byte of the Huffman-coded value, so the field starts
    // in one frame and its text lies wholly in the next. The reader can decode it only after
    // joining both payloads.
    const Bytes half(huffman.begin(), huffman.begin() + 5);
    const Bytes rest(huffman.begin() + 5, huffman.end());
    // Flags 0x2C are priority (0x20), padded (0x08) and end of headers (0x04). The reader has to
    // skip six bytes in front of the block and drop the two padding bytes behind it, or they would
    // be decoded as fields.
    Bytes paddedPriority { 2, 0, 0, 0, 0, 16 }; // pad length, then stream dependency and weight
    append(paddedPriority, huffman);
    append(paddedPriority, { 0, 0 });
    // The preface, frame header and block make 24 + 9 + 20 = 53 bytes. The cut case drops the last
    // 3, so the frame announces 20 payload bytes but carries 17, and the reader must wait.
    const Bytes whole = http2Request({ frame(0x1, 0x5, plain) });
    // Incomplete input gives needMore, while a complete block without an authority, or a block
    // interrupted by another frame, gives notHTTP. The authority is the fourth field of the plain
    // block, so the manyFields cases place it as field 74 and field 304. The first is found and
    // the second is beyondBounds, which puts the reader's field limit somewhere between the two.
    const std::vector<std::pair<const char*, std::pair<Bytes, SniffResult>>> cases = {
        { "literal authority",
            { http2Request({ settings, frame(0x1, 0x5, plain) }), SniffResult::found("www.example.com") } },
        { "Huffman-coded authority",
            { http2Request({ settings, frame(0x8, 0, { 0, 0, 0, 1 }), frame(0x1, 0x5, huffman) }),
                SniffResult::found("www.example.com") } },
        { "literal name", { http2Request({ frame(0x1, 0x4, literalName) }), SniffResult::found("www.example.com") } },
        { "block continued",
            { http2Request({ frame(0x1, 0x1, half), frame(0x9, 0x4, rest) }), SniffResult::found("www.example.com") } },
        { "padded, with priority",
            { http2Request({ frame(0x1, 0x2C, paddedPriority) }), SniffResult::found("www.example.com") } },
        { "preface only", { http2Request({}), SniffResult::needMore() } },
        { "preface cut", { bytesOf("PRI * HTTP/2"), SniffResult::needMore() } },
        { "frame cut", { Bytes(whole.begin(), whole.end() - 3), SniffResult::needMore() } },
        { "no authority", { http2Request({ frame(0x1, 0x5, fromHex("828684")) }), SniffResult::notHTTP() } },
        { "another frame inside the block",
            { http2Request({ frame(0x1, 0x1, half), settings }), SniffResult::notHTTP() } },
        { "authority with port and user",
            { http2Request({ frame(0x1, 0x4, fromHex("4112752e4078782e6578616d706c653a38343433")) }),
                SniffResult::found("xx.example") } },
        { "authority after 70 fields",
            { http2Request({ frame(0x1, 0x4, manyFields(70, plain)) }), SniffResult::found("www.example.com") } },
        { "no authority within the fields read",
            { http2Request({ frame(0x1, 0x4, manyFields(300, plain)) }), SniffResult::beyondBounds() } },
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(httpHostHeader(c.first), c.second);
    }
}

// Every HPACK form a client may give the authority in: an indexed name or
// a literal one (plain or Huffman-coded), added to the table, not added or
// never indexed, the value plain or Huffman-coded. The static table's own
// ":authority" entry has an empty value, so a field that only points at it
// names no host.
TEST(HttpHostReader, ReadsTheAuthorityInEveryHpackForm)
{
    const Bytes requestLine = fromHex("828684"); // :method GET, :scheme http, :path /
    // The same host in both string codings. The first byte holds the length in its low seven bits
    // and the Huffman flag in its high bit: 0x0f is 15 plain bytes, 0x8c is 12 coded bytes.
    const Bytes values[] = { fromHex("0f7777772e6578616d706c652e636f6d"), fromHex("8cf1e3c2e5f23a6ba0ab90f4ff") };
    // Names carry the same kind of length byte as values. A host field has to be accepted as well
    // as ":authority", since a request may name its host in either.
    const std::pair<const char*, Bytes> names[] = {
        { ":authority", fromHex("0a3a617574686f72697479") },
        { ":authority, Huffman-coded", fromHex("88b83b5339ec327d7f") },
        { "host", fromHex("04686f7374") },
        { "host, Huffman-coded", fromHex("839ce84f") },
    };
    // First byte of each form, then the static index of ":authority" (1)
    // and of "host" (38) in that form's prefix.
    const struct {
        const char* form;
        // An index of zero in the first byte means that the name follows as a string.
        Bytes literalName;
        Bytes authorityIndex;
        // Index 38 fits the 6-bit prefix of the first form, 0x40 + 0x26 = 0x66. The other two
        // forms have a 4-bit prefix, which is filled with 15, and the remaining 38 - 15 = 23 goes
        // into a second byte, 0x17.
        Bytes hostIndex;
    } forms[] = {
        { "with indexing", { 0x40 }, { 0x41 }, { 0x66 } },
        { "without indexing", { 0x00 }, { 0x01 }, { 0x0f, 0x17 } },
        { "never indexed", { 0x10 }, { 0x11 }, { 0x1f, 0x17 } },
    };
    // Puts the fields after the usual three pseudo-header fields in a single HEADERS frame that
    // ends both the block and the stream, so a result can't depend on framing.
    auto request = [&](std::initializer_list<Bytes> fields) {
        Bytes block = requestLine;
        for (const Bytes& field : fields)
            append(block, field);
        return http2Request({ frame(0x1, 0x5, block) });
    };
    // Three forms, two value codings and six ways to give the name (two indexed, four literal)
    // make 36 requests, which must all yield the same host.
    for (const auto& f : forms) {
        for (const Bytes& value : values) {
            SCOPED_TRACE(std::string(f.form) + (value[0] & 0x80 ? ", Huffman-coded value" : ", plain value"));
            for (const Bytes& index : { f.authorityIndex, f.hostIndex }) {
                Bytes field = index;
                append(field, value);
                EXPECT_EQ(httpHostHeader(request({ field })), SniffResult::found("www.example.com"));
            }
            for (const auto& [name, encoded] : names) {
                SCOPED_TRACE(name);
                Bytes field = f.literalName;
                append(field, encoded);
                append(field, value);
                EXPECT_EQ(httpHostHeader(request({ field })), SniffResult::found("www.example.com"));
            }
        }
    }
    // The first byte fills its 5-bit prefix with 31, 0xe1 adds 97 and 0x1f adds 31 * 128 = 3968,
    // which makes 4096. A reader that took the update for a field would lose its place in the
    // block.
    Bytes sized = fromHex("3fe11f"); // a table size update of 4096 ahead of the fields
    append(sized, fromHex("018cf1e3c2e5f23a6ba0ab90f4ff"));
    // An authority without a value doesn't end the search: when the static entry is followed by a
    // host field with a value, that host is found. The value running past the block announces 16
    // bytes with 3 left. Its frame is complete, so waiting can't help and the answer is notHTTP
    // instead of needMore.
    const std::vector<std::pair<const char*, std::pair<Bytes, SniffResult>>> cases = {
        { "after a table size update", { request({ sized }), SniffResult::found("www.example.com") } },
        { "the static entry itself", { request({ fromHex("81") }), SniffResult::notHTTP() } },
        { "the static host entry", { request({ fromHex("a6") }), SniffResult::notHTTP() } },
        { "an empty literal value", { request({ fromHex("0100") }), SniffResult::notHTTP() } },
        { "the static entry, then a host field",
            { request({ fromHex("81"), fromHex("668cf1e3c2e5f23a6ba0ab90f4ff") }),
                SniffResult::found("www.example.com") } },
        { "a value running past the block", { request({ fromHex("0110777777") }), SniffResult::notHTTP() } },
        { "a value that is not Huffman code", { request({ fromHex("018200ff") }), SniffResult::notHTTP() } },
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(httpHostHeader(c.first), c.second);
    }
}

TEST(HttpHostReader, DecodesHuffmanCodedStrings)
{
    // Codes don't end on byte boundaries, so the last byte is filled with up to seven one bits.
    // Zero bits there, eight or more bits of filling, or the end-of-string code inside the data
    // make the whole string invalid, and nullopt is returned rather than the characters decoded so
    // far.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        { "f1e3c2e5f23a6ba0ab90f4ff", "www.example.com" }, { "a8eb10649cbf", "no-cache" },
        { "25a849e95ba97d7f", "custom-key" }, { "", "" }, { "00", std::nullopt }, // padding not all ones
        { "f1e3c2e5f23a6ba0ab90f4ffff", std::nullopt }, // a whole byte of padding
        { "fffffffc", std::nullopt }, // the end-of-string code
    };
    for (const auto& [hex, expected] : cases) {
        SCOPED_TRACE(hex);
        EXPECT_EQ(huffmanDecode(fromHex(hex)), expected);
    }
}
