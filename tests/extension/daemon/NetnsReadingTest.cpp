// Ordinary clients reaching a listed site in the ways a browser, a library
// or a command-line tool may write their first bytes: each must be refused.
#include "NetnsFixture.h"

#include <poll.h>

#include <thread>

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
