// The daemon on a real netfilter queue, with real clients and servers, in a
// network namespace of the test's own.
#pragma once

#include "ControlClient.h"
#include "NetnsHarness.h"
#include "TempDirectory.h"
#include "TestPackets.h"
#include "TestServers.h"

#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <thread>

namespace testsupport {

using namespace std::chrono_literals;

// Held as text because it goes into the daemon's argument list unchanged. A fixture that starts a
// daemon of its own passes the same number.
inline constexpr const char* kQueue = "31";

// Bytes as lower-case hex, as the client script takes them.
inline std::string hexText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Reading each byte as unsigned keeps the index within 0 to 15: 0xE9 gives digits[14] and
    // digits[9], "e9". A signed char would shift to a negative index.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

class NetnsTest : public ::testing::Test {
protected:
    // The order matters. The namespaces come first because sockets stay in the one they were made
    // in, and the daemon comes last, when its files exist and the servers listen. A derived SetUp
    // has to check IsSkipped() after calling this one, since a skip only returns from here.
    void SetUp() override
    {
        const std::string why = testsupport::enterFreshNetworkNamespace();
        if (!why.empty())
            GTEST_SKIP() << why;
        ::mkdir(m_dir.file("seats").c_str(), 0755); // no console user
        // Two sources feed the daemon's list: this file names blocked.example, and the
        // configuration saved at the end names configured.example. Tests can so tell which source
        // blocked a site.
        m_dir.write("domains.txt", "blocked.example\n");
        ASSERT_TRUE(testsupport::makeSelfSignedCertificate(m_dir.path()));
        {
            // The inner scope ends before the daemon is started: a child process inherits the
            // namespace of the thread that starts it, and the daemon belongs on the clients' side.
            testsupport::ServerSide serverSide;
            m_servers.push_back(std::make_unique<testsupport::TestWebServer>(4, 443, m_dir.path()));
            m_servers.push_back(std::make_unique<testsupport::TestWebServer>(6, 443, m_dir.path()));
            m_servers.push_back(std::make_unique<testsupport::TestWebServer>(4, 80));
            m_servers.push_back(std::make_unique<testsupport::TestWebServer>(6, 80));
        }
        for (const auto& s : m_servers)
            ASSERT_TRUE(s->listening());
        startDaemon();
        ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, "configured.example\n"), "OK");
    }

    void startDaemon()
    {
        m_daemon = std::make_unique<testsupport::DaemonProcess>(std::vector<std::string> { QV_FILTER_DAEMON_PATH,
            "--queue-num", kQueue, "--state-dir", m_dir.file("state"), "--socket", socketPath(), "--domain-file",
            m_dir.file("domains.txt"), "--seats-dir", m_dir.file("seats") });
        // start() returns only once the control socket has answered or the attempt has failed, so
        // requests can follow directly.
        std::string error;
        ASSERT_TRUE(m_daemon->start(socketPath(), &error)) << error;
    }

    std::string socketPath() const { return m_dir.file("control.sock"); }

    static std::string serverUrlAddress(int family)
    {
        // IPv6 needs brackets, "[fd31::2]", to keep its colons apart from those that separate
        // host, port and address in curl's --resolve.
        return family == 4 ? testsupport::serverAddress(4) : "[" + testsupport::serverAddress(6) + "]";
    }

    // Fetches https://host/ (or http://) from the servers' side.
    testsupport::ClientRun fetch(const std::string& host, int family = 4, bool tls = true)
    {
        const std::string port = tls ? "443" : "80";
        const std::string address = serverUrlAddress(family);
        return testsupport::runClient({ qvfilter::CommandRunner::findProgram("curl"), "-sk", "-o", "/dev/null", "-w",
            "%{http_code}", "--max-time", "5", "--resolve", host + ":" + port + ":" + address,
            (tls ? "https://" : "http://") + host + "/" });
    }

    // Passes when the fetch succeeds; a refused one must fail promptly.
    void expectFetch(const std::string& host, bool allowed, int family = 4, bool tls = true)
    {
        const auto run = fetch(host, family, tls);
        SCOPED_TRACE(host + (tls ? " https" : " http") + " IPv" + std::to_string(family));
        if (allowed) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output, "200");
        } else {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_FALSE(run.timedOut) << "a dropped flow must fail at once, not time out";
        }
    }

    // Every call asks the daemon anew, so a test that checks a counter's change reads it before
    // and after.
    std::map<std::string, std::string> status() { return testsupport::statusValues(socketPath()); }

    // Rewrites the domain file and waits until the daemon has read it (the
    // daemon's watcher reads it off the packet path, shortly after).
    void writeDomainFile(const std::string& text)
    {
        // Read before the write: a generation fetched afterwards might already be the new one, and
        // the loop would then wait for a change that has happened.
        const std::string before = status()["listGeneration"];
        m_dir.write("domains.txt", text);
        // Up to 100 waits of 20 ms, about 2 s plus the requests. It returns even if the generation
        // has not changed, and the caller's own checks then show the result.
        for (int i = 0; i < 100 && status()["listGeneration"] == before; ++i)
            std::this_thread::sleep_for(20ms);
    }

    static std::unique_ptr<testsupport::UdpListener> udpListener(int family)
    {
        // Lives until the listener has been built, so the listener's socket is on the servers'
        // side and the caller's thread is back on the clients' side.
        testsupport::ServerSide serverSide;
        return std::make_unique<testsupport::UdpListener>(family, 443);
    }

    // Sends one datagram from a fresh socket; true when the listener got it.
    static bool quicDelivered(testsupport::UdpListener& listener, int family, const std::string& serverName)
    {
        // A new socket for each call normally means another source port, hence a flow with no
        // earlier verdict. Connecting it sends nothing; it only sets the peer for the two sends.
        const int fd = ::socket(family == 4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const qvfilter::Bytes datagram = testsupport::quicInitial(serverName);
        if (family == 4) {
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(443);
            ::inet_pton(AF_INET, testsupport::serverAddress(4).c_str(), &a.sin_addr);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in6 a {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(443);
            ::inet_pton(AF_INET6, testsupport::serverAddress(6).c_str(), &a.sin6_addr);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        (void)!::send(fd, datagram.data(), datagram.size(), 0);
        // Waiting here, before the second send, keeps the two datagrams' results apart.
        const bool first = listener.receivedWithin(300ms) > 0;
        // Later datagrams of the same flow share its fate.
        (void)!::send(fd, datagram.data(), 100, 0);
        const bool second = listener.receivedWithin(300ms) > 0;
        ::close(fd);
        EXPECT_EQ(first, second) << serverName;
        return first;
    }

    // Members are destroyed in reverse order: the daemon is stopped first, then the servers go,
    // and last the directory that holds the files and the control socket.
    testsupport::TempDirectory m_dir;
    std::vector<std::unique_ptr<testsupport::TestWebServer>> m_servers;
    std::unique_ptr<testsupport::DaemonProcess> m_daemon;
};

} // namespace testsupport

using testsupport::NetnsTest;
