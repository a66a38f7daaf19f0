#include "HostNameReaders.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

using namespace qvfilter;
using namespace qvfilter::test;

namespace {

struct HttpCase {
    const char* name;
    std::string request;
    SniffResult expected;
};

std::string padded(std::string head, size_t total)
{
    head.resize(std::max(total, head.size()), 'a');
    return head;
}

} // namespace

TEST(HttpHostReader, AnswersTheCasesOfARequestStream)
{
    const std::string big = "GET / HTTP/1.1\r\nHost: Big.Example.net\r\nX-Pad: ";
    const std::vector<HttpCase> cases = {
        { "host with port and mixed case", "GET / HTTP/1.1\r\nHost: Shop.Example.COM:8080\r\nAccept: */*\r\n\r\n",
            SniffResult::found("shop.example.com") },
        { "cut before the empty line", "GET / HTTP/1.1\r\nHost: Shop.Example.COM:8080\r\n", SniffResult::needMore() },
        { "only the method so far", "GET ", SniffResult::needMore() },
        { "4095 bytes without header end", padded(big, 4095), SniffResult::needMore() },
        { "4096 bytes without header end decides", padded(big, 4096), SniffResult::found("big.example.net") },
        { "4096 bytes, no host", padded("GET / HTTP/1.1\r\nX-Pad: ", 4096), SniffResult::notHTTP() },
        { "host value runs to the end of a long text",
            padded("POST / HTTP/1.1\r\nX-Pad: ", 4100) + "\r\nHost: tail.example.org",
            SniffResult::found("tail.example.org") },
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
        { "method followed by a tab", "GET\t/ HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::notHTTP() },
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
        { "invalid UTF-8", "GET /\xff HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::notHTTP() },
        { "cut inside a multi-byte character", "GET /caf\xc3", SniffResult::needMore() },
        { "overlong encoding", "GET /\xc0\xaf HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::notHTTP() },
        { "encoded surrogate", "GET /\xed\xa0\x80 HTTP/1.1\r\nHost: a.example\r\n\r\n", SniffResult::notHTTP() },
        { "valid multi-byte path", "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: Cafe.example\r\n\r\n",
            SniffResult::found("cafe.example") },
        { "empty", "", SniffResult::notHTTP() },
    };
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(httpHostHeader(bytesOf(c.request)), c.expected);
        // The provider then asks the TLS reader, which gives such bytes up.
        if (c.expected == SniffResult::notHTTP() && !c.request.empty() && c.request[0] != 0x16) {
            EXPECT_EQ(tlsServerName(bytesOf(c.request)), SniffResult::noHost());
        }
    }
}

TEST(HttpHostReader, EveryMethodPrefixIsARequest)
{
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
    for (size_t n = 4; n + 4 <= request.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(httpHostHeader(ByteView(request).first(n)), SniffResult::needMore());
    }
}
