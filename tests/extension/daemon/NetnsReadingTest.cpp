// Ordinary clients reaching a listed site in the ways a browser, a library
// or a command-line tool may write their first bytes: each must be refused.
#include "NetnsFixture.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

class NetnsReadingTest : public NetnsTest {
protected:
    // Runs a client; true when it was answered, and a refused one must fail promptly.
    bool answered(const std::vector<std::string>& argv, const std::string& what)
    {
        // A dropped flow would keep openssl or gnutls-cli waiting for good.
        const auto run = testsupport::runClient(argv, 10);
        if (run.exitCode != 0) {
            EXPECT_FALSE(run.timedOut) << what << ": a dropped flow must fail at once, not time out\n" << run.output;
        }
        return run.exitCode == 0;
    }

    bool curl(const std::string& host, std::vector<std::string> extra, bool tls = false, int family = 4)
    {
        const std::string port = tls ? "443" : "80";
        std::vector<std::string> argv { qvfilter::CommandRunner::findProgram("curl"), "-sfk", "-o", "/dev/null",
            "--max-time", "3", "--resolve", host + ":" + port + ":" + serverUrlAddress(family) };
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back((tls ? "https://" : "http://") + host + "/");
        return answered(argv, "curl " + host);
    }

    // The script tells a refused connection (1) from an unanswered one (2).
    bool python(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS };
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = testsupport::runClient(argv);
        if (run.exitCode != 0) {
            EXPECT_EQ(run.exitCode, 1) << args.front() << " " << args.at(2) << ": a dropped flow must be refused\n"
                                       << run.output;
        }
        return run.exitCode == 0;
    }

    // Sends the datagrams from one socket, the ones from `pauseBefore` on
    // after a pause; how many the server got.
    int quicDatagramsDelivered(const std::vector<testsupport::Bytes>& datagrams, size_t pauseBefore = 0)
    {
        const auto listener = udpListener(4);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Each flow from a source port of its own: a port the kernel hands
        // out again would continue a flow the daemon already allowed.
        static uint16_t nextSourcePort = 41000;
        sockaddr_in source {};
        source.sin_family = AF_INET;
        source.sin_port = htons(nextSourcePort++);
        (void)!::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(443);
        ::inet_pton(AF_INET, testsupport::serverAddress(4).c_str(), &a.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        for (size_t i = 0; i < datagrams.size(); ++i) {
            if (i > 0 && i == pauseBefore)
                std::this_thread::sleep_for(600ms);
            (void)!::send(fd, datagrams[i].data(), datagrams[i].size(), 0);
        }
        const int delivered = listener->receivedWithin(600ms);
        ::close(fd);
        return delivered;
    }
};

} // namespace

TEST_F(NetnsReadingTest, NameWithATrailingDotIsTheListedName)
{
    const std::string address = testsupport::serverAddress(4);
    const std::string openssl = qvfilter::CommandRunner::findProgram("openssl");
    const std::string gnutls = qvfilter::CommandRunner::findProgram("gnutls-cli");
    ASSERT_FALSE(gnutls.empty()) << "gnutls-bin is not installed";
    for (const auto& [name, listed] :
        { std::pair { "blocked.example.", true }, { "www.blocked.example.", true }, { "allowed.example.", false } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(curl(name, {}), !listed);
        EXPECT_EQ(curl(name, {}, true), !listed);
        EXPECT_EQ(
            answered({ openssl, "s_client", "-brief", "-connect", address + ":443", "-servername", name }, "openssl"),
            !listed);
        EXPECT_EQ(
            answered({ gnutls, "--insecure", "--sni-hostname", name, "-p", "443", address }, "gnutls-cli"), !listed);
        EXPECT_EQ(python({ "hello-in-pieces", address, name, "1" }), !listed);
    }
}

TEST_F(NetnsReadingTest, ClientHelloInManySmallSegmentsIsReadWhole)
{
    const std::string address = testsupport::serverAddress(4);
    for (const char* pieces : { "7", "12", "40" }) {
        SCOPED_TRACE(pieces);
        EXPECT_FALSE(python({ "hello-in-pieces", address, "blocked.example", pieces }));
        EXPECT_TRUE(python({ "hello-in-pieces", address, "allowed.example", pieces }));
    }
    EXPECT_FALSE(python({ "hello-in-pieces", testsupport::serverAddress(6), "blocked.example", "12" }));
}

TEST_F(NetnsReadingTest, HttpRequestIsJudgedByItsHead)
{
    for (const auto& [host, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        SCOPED_TRACE(host);
        EXPECT_EQ(curl(host, { "-X", "PROPFIND" }), !listed);
        EXPECT_EQ(curl(host, { "-X", "MKCOL" }, false, 6), !listed);
        // An OCSP request: a binary body in the request's first segment.
        EXPECT_EQ(
            curl(host, { "-H", "Content-Type: application/ocsp-request", "--data-binary", "\x30\x82\x01\xff\xfe\x80" }),
            !listed);
    }
    const std::string address = testsupport::serverAddress(4);
    static const char nulInHost[] = "GET / HTTP/1.1\r\nHost: blocked.example\0.other.net\r\n\r\n";
    const std::string withNul(nulInHost, sizeof nulInHost - 1);
    EXPECT_FALSE(python({ "http", address, testsupport::hexText(withNul) }));
    EXPECT_TRUE(python({ "http", address, testsupport::hexText("GET / HTTP/1.1\r\nHost: allowed.example\r\n\r\n") }));
    // A request that leaves with the connection's FIN.
    EXPECT_FALSE(
        python({ "http-with-fin", address, testsupport::hexText("GET / HTTP/1.1\r\nHost: blocked.example\r\n\r\n") }));
    EXPECT_TRUE(
        python({ "http-with-fin", address, testsupport::hexText("GET / HTTP/1.1\r\nHost: allowed.example\r\n\r\n") }));
}

TEST_F(NetnsReadingTest, QuicClientHelloOverSeveralInitialsIsGathered)
{
    for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        SCOPED_TRACE(name);
        const auto two = testsupport::quicInitialFlight(name, 2);
        EXPECT_EQ(quicDatagramsDelivered(two), listed ? 0 : 2);
        EXPECT_EQ(quicDatagramsDelivered(testsupport::quicInitialFlight(name, 3, true)), listed ? 0 : 3);
        // Datagrams ahead of the Initial (0-RTT) do not decide the flow.
        EXPECT_EQ(
            quicDatagramsDelivered({ testsupport::quicZeroRtt(), testsupport::quicInitial(name) }), listed ? 0 : 2);
    }
    // Bytes that never become a ClientHello are let go after a short wait.
    EXPECT_EQ(quicDatagramsDelivered({ testsupport::Bytes(300, 0x40) }), 1);
}

// A datagram that is no readable Initial, then, after the hold is over, a
// ClientHello: the wait does not decide the flow, the ClientHello does.
TEST_F(NetnsReadingTest, QuicFlowIsNotAllowedOnTimeAlone)
{
    for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        SCOPED_TRACE(name);
        std::vector<testsupport::Bytes> datagrams { testsupport::Bytes(300, 0x40) };
        for (auto& initial : testsupport::quicInitialFlight(name, 3))
            datagrams.push_back(std::move(initial));
        EXPECT_EQ(quicDatagramsDelivered(datagrams, 1), listed ? 1 : 4);
    }
}

// A ClientHello longer than a reader used to hold (a long protocol list):
// read up to its own length, in one record (10 KiB) or across two (18 KiB).
TEST_F(NetnsReadingTest, LongClientHelloIsReadToItsEnd)
{
    const std::string address = testsupport::serverAddress(4);
    const std::string openssl = qvfilter::CommandRunner::findProgram("openssl");
    for (int protocols : { 40, 70 }) {
        std::string alpn;
        for (int i = 0; i < protocols; ++i)
            alpn += (i ? "," : "") + std::string(250, static_cast<char>('a' + i % 26));
        for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(protocols) + " protocols");
            EXPECT_EQ(answered({ openssl, "s_client", "-brief", "-connect", address + ":443", "-servername", name,
                                   "-alpn", alpn },
                          "openssl"),
                !listed);
        }
    }
}

// Requests a server takes, written in the forms a reader might miss: each
// names its host, and the listed one is refused. HTTP/1.0 without a Host
// names none and is allowed.
TEST_F(NetnsReadingTest, PlainHttpVariantsAreReadForTheirHost)
{
    const std::string address = testsupport::serverAddress(4);
    for (const auto& [host, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        const std::string h = host;
        for (const std::string& request : {
                 "\r\nGET / HTTP/1.1\r\nHost: " + h + "\r\n\r\n",
                 "GET / HTTP/1.1\r\nX-Name: caf\xe9\r\nHost: " + h + "\r\n\r\n",
                 "GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + "\r\nHost: " + h + "\r\n\r\n",
                 "GET http://" + h + "/ HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n",
             }) {
            SCOPED_TRACE(request.substr(0, 40));
            EXPECT_EQ(python({ "http", address, testsupport::hexText(request) }), !listed);
        }
        // Cleartext HTTP/2: the servers here speak HTTP/1 only and cut an
        // allowed request too, so the daemon's count of dropped flows tells.
        const int dropped = std::stoi(status()["droppedFlows"]);
        const auto run
            = testsupport::runClient({ qvfilter::CommandRunner::findProgram("curl"), "-sS", "--http2-prior-knowledge",
                "-o", "/dev/null", "--max-time", "3", "--resolve", h + ":80:" + address, "http://" + h + "/" });
        EXPECT_EQ(std::stoi(status()["droppedFlows"]) - dropped, listed ? 1 : 0) << h << ": " << run.output;
    }
    EXPECT_TRUE(python({ "http", address, testsupport::hexText("GET / HTTP/1.0\r\nAccept: */*\r\n\r\n") }));
}

// A server that greets first (as SSH and SMTP servers do), then answers the
// client's line; or, without a greeting, one that takes all a client sends
// and answers once it goes quiet.
class PlainServer {
public:
    PlainServer(uint16_t port, bool greets)
    {
        testsupport::ServerSide serverSide;
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0)
            return;
        m_thread = std::thread([this, greets] {
            pollfd p { m_fd, POLLIN, 0 };
            while (!m_stop) {
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                timeval timeout { greets ? 3 : 0, greets ? 0 : 300000 };
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                if (greets)
                    (void)!::send(fd, "SSH-2.0-server\r\n", 16, MSG_NOSIGNAL);
                char buffer[65536];
                ssize_t n = 0;
                size_t received = 0;
                while ((n = ::recv(fd, buffer, greets ? 256 : sizeof buffer, 0)) > 0 && !greets)
                    received += static_cast<size_t>(n);
                if (n > 0 || (received > 0 && n < 0 && errno == EAGAIN))
                    (void)!::send(fd, "ok\r\n", 4, MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }
    ~PlainServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Web servers listen on many ports: the first bytes of a TCP flow are read
// whatever its port, and a protocol whose server speaks first is neither
// held up nor cut.
TEST_F(NetnsReadingTest, FirstBytesAreReadOnEveryTcpPort)
{
    std::vector<std::unique_ptr<testsupport::TestWebServer>> servers;
    {
        testsupport::ServerSide serverSide;
        servers.push_back(std::make_unique<testsupport::TestWebServer>(4, 8443, m_dir.path()));
        servers.push_back(std::make_unique<testsupport::TestWebServer>(6, 2053, m_dir.path()));
        servers.push_back(std::make_unique<testsupport::TestWebServer>(4, 8080));
    }
    const PlainServer greeting(2222, true);
    const PlainServer sink(8081, false);
    for (const auto& [host, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        for (const auto& [scheme, port, family] :
            { std::tuple { "https", 8443, 4 }, { "https", 2053, 6 }, { "http", 8080, 4 } }) {
            const std::string h = host;
            const std::string p = std::to_string(port);
            EXPECT_EQ(answered({ qvfilter::CommandRunner::findProgram("curl"), "-sfk", "-o", "/dev/null", "--max-time",
                                   "3", "--resolve", h + ":" + p + ":" + serverUrlAddress(family),
                                   std::string(scheme) + "://" + h + ":" + p + "/" },
                          h + " on " + p),
                !listed);
        }
    }
    const std::string resets = status()["resetFlows"];
    EXPECT_TRUE(python({ "banner", testsupport::serverAddress(4), "2222" }));
    EXPECT_TRUE(python({ "request", testsupport::serverAddress(4), "2222", "tabs", "allowed.example" }));
    EXPECT_TRUE(python({ "request", testsupport::serverAddress(4), "8081", "letters", "-" }));
    EXPECT_EQ(status()["resetFlows"], resets);
}

// A flow that speaks QUIC is read until its ClientHello decides it: not let
// go after a number of datagrams, a wait, another connection's Initial or a
// version the reader does not know. Draft 29 is read.
TEST_F(NetnsReadingTest, QuicIsNeverLetThroughUnread)
{
    for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(quicDatagramsDelivered(testsupport::quicInitialFlight(name, 10)), listed ? 0 : 10);
        std::vector<testsupport::Bytes> afterLongHeaders(8, testsupport::quicZeroRtt());
        afterLongHeaders.push_back(testsupport::quicInitial(name));
        EXPECT_EQ(quicDatagramsDelivered(afterLongHeaders), listed ? 0 : 9);
        // Datagrams that are no QUIC at all pass, and the Initial is still read.
        std::vector<testsupport::Bytes> afterJunk(8, testsupport::Bytes(300, 0x40));
        afterJunk.push_back(testsupport::quicInitial(name));
        EXPECT_EQ(quicDatagramsDelivered(afterJunk), listed ? 8 : 9);
        const std::vector<testsupport::Bytes> decoy { testsupport::quicInitialFlight(
                                                          "allowed.example", 2, false, { 9, 9, 9, 9, 9, 9, 9, 9 })[0],
            testsupport::quicInitial(name) };
        EXPECT_EQ(quicDatagramsDelivered(decoy), listed ? 0 : 2);
        // Nor does a whole Initial for an allowed name ahead of it.
        const std::vector<testsupport::Bytes> wholeDecoy { testsupport::quicInitialFlight("allowed.example", 1, false,
                                                               { 9, 9, 9, 9, 9, 9, 9, 9 })[0],
            testsupport::quicInitial(name) };
        EXPECT_EQ(quicDatagramsDelivered(wholeDecoy), listed ? 1 : 2);
        EXPECT_EQ(quicDatagramsDelivered({ testsupport::quicInitial(name, 0xff00001d) }), listed ? 0 : 1);
        testsupport::Bytes unknownVersion = testsupport::quicInitial(name);
        unknownVersion[1] = 0x0a;
        EXPECT_EQ(quicDatagramsDelivered({ unknownVersion }), 0);
    }
    // Half a ClientHello, and no more: dropped by its deadline, not passed.
    EXPECT_EQ(quicDatagramsDelivered({ testsupport::quicInitialFlight("allowed.example", 2)[0] }), 0);
}

// Bytes that run past what the readers keep before they name a host are
// reset, the allowed site's too: a ClientHello in 1-byte records, a head of
// more than 64 KiB of fields, cleartext HTTP/2 with long frames ahead of its
// HEADERS.
TEST_F(NetnsReadingTest, FirstBytesPastTheReadersBoundsAreReset)
{
    const std::string address = testsupport::serverAddress(4);
    const PlainServer sink(8081, false);
    for (const char* name : { "blocked.example", "allowed.example" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(python({ "tiny-records", address, name, "100" }));
        EXPECT_FALSE(python({ "request", address, "80", "long-fields", name }));
        EXPECT_FALSE(python({ "request", address, "8081", "h2c-unknown-frames", name }));
    }
    // Within the bounds the same forms are read, and the allowed site answers.
    EXPECT_TRUE(python({ "hello-in-pieces", address, "allowed.example", "40" }));
}

// Request lines and fields in the whitespace a lenient server takes are
// read for their host.
TEST_F(NetnsReadingTest, LenientHttpFormsAreRead)
{
    const std::string address = testsupport::serverAddress(4);
    for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        SCOPED_TRACE(name);
        for (const char* kind : { "tabs", "blank-first" })
            EXPECT_EQ(python({ "request", address, "80", kind, name }), !listed) << kind;
        // The servers here speak HTTP/1 only: the daemon's count tells.
        const int dropped = std::stoi(status()["droppedFlows"]);
        python({ "request", address, "80", "h2c-many-fields", name });
        EXPECT_EQ(std::stoi(status()["droppedFlows"]) - dropped, listed ? 1 : 0);
    }
}

// Data in the SYN (TCP Fast Open) is the flow's first bytes: allowed sites
// load and listed ones are refused.
TEST_F(NetnsReadingTest, FastOpenDataIsRead)
{
    // Data in every SYN, without waiting for a cookie (this namespace only).
    std::ofstream("/proc/sys/net/ipv4/tcp_fastopen") << "5\n";
    std::string setting;
    std::ifstream("/proc/sys/net/ipv4/tcp_fastopen") >> setting;
    ASSERT_EQ(setting, "5");
    const std::string curl = qvfilter::CommandRunner::findProgram("curl");
    for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
        const std::string h = name;
        for (const bool tls : { true, false }) {
            const std::string port = tls ? "443" : "80";
            EXPECT_EQ(answered({ curl, "-sfk", "--tcp-fastopen", "-o", "/dev/null", "--max-time", "3", "--resolve",
                                   h + ":" + port + ":" + testsupport::serverAddress(4),
                                   (tls ? "https://" : "http://") + h + "/" },
                          h + " with data in the SYN"),
                !listed);
        }
    }
}
