// The daemon on a real netfilter queue, with real clients and servers, in a
// network namespace of the test's own.
#include "ControlClient.h"
#include "NetnsHarness.h"
#include "TempDirectory.h"
#include "TestPackets.h"
#include "TestServers.h"

#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* kQueue = "31";

class NetnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = qvtest::enterFreshNetworkNamespace();
        if (!why.empty())
            GTEST_SKIP() << why;
        ::mkdir(m_dir.file("seats").c_str(), 0755); // no console user
        m_dir.write("domains.txt", "blocked.example\n");
        ASSERT_TRUE(qvtest::makeSelfSignedCertificate(m_dir.path()));
        m_servers.push_back(std::make_unique<qvtest::TestWebServer>(4, 443, m_dir.path()));
        m_servers.push_back(std::make_unique<qvtest::TestWebServer>(6, 443, m_dir.path()));
        m_servers.push_back(std::make_unique<qvtest::TestWebServer>(4, 80));
        m_servers.push_back(std::make_unique<qvtest::TestWebServer>(6, 80));
        for (const auto& s : m_servers)
            ASSERT_TRUE(s->listening());
        startDaemon();
        ASSERT_EQ(qvtest::saveConfiguration(socketPath(), true, "configured.example\n"), "OK");
    }

    void startDaemon() {
        m_daemon = std::make_unique<qvtest::DaemonProcess>(std::vector<std::string>{
            QV_FILTER_DAEMON_PATH, "--queue-num", kQueue, "--state-dir", m_dir.file("state"), "--socket",
            socketPath(), "--domain-file", m_dir.file("domains.txt"), "--seats-dir", m_dir.file("seats")});
        std::string error;
        ASSERT_TRUE(m_daemon->start(socketPath(), &error)) << error;
    }

    std::string socketPath() const { return m_dir.file("control.sock"); }

    // Rewrites the domain file and waits until the daemon has read it.
    void writeDomainFile(const std::string& text) {
        const std::string before = status()["listGeneration"];
        m_dir.write("domains.txt", text);
        for (int i = 0; i < 100 && status()["listGeneration"] == before; ++i)
            std::this_thread::sleep_for(20ms);
    }

    // Fetches https://host/ (or http://) from the loopback address of the family.
    qvtest::ClientRun fetch(const std::string& host, int family = 4, bool tls = true) {
        const std::string port = tls ? "443" : "80";
        const std::string address = family == 4 ? "127.0.0.1" : "[::1]";
        return qvtest::runClient({qvfilter::CommandRunner::findProgram("curl"), "-sk", "-o", "/dev/null", "-w",
                                  "%{http_code}", "--max-time", "5", "--resolve", host + ":" + port + ":" + address,
                                  (tls ? "https://" : "http://") + host + "/"});
    }

    // Passes when the fetch succeeds; a refused one must fail promptly.
    void expectFetch(const std::string& host, bool allowed, int family = 4, bool tls = true) {
        const auto run = fetch(host, family, tls);
        SCOPED_TRACE(host + (tls ? " https" : " http") + " IPv" + std::to_string(family));
        if (allowed) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output, "200");
        } else {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_LT(run.elapsed, 1000ms) << "a dropped flow must fail at once";
        }
    }

    std::map<std::string, std::string> status() {
        qvtest::ControlClient client(socketPath());
        std::map<std::string, std::string> values;
        std::istringstream words(client.status());
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                values[word.substr(0, eq)] = word.substr(eq + 1);
        }
        return values;
    }

    // Sends one datagram from a fresh socket; true when the listener got it.
    static bool quicDelivered(qvtest::UdpListener& listener, int family, const std::string& serverName) {
        const int fd = ::socket(family == 4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const qvfilter::Bytes datagram = qvtest::quicInitial(serverName);
        if (family == 4) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(443);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(443);
            a.sin6_addr = in6addr_loopback;
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        (void)!::send(fd, datagram.data(), datagram.size(), 0);
        const bool first = listener.receivedWithin(300ms) > 0;
        // Later datagrams of the same flow share its fate.
        (void)!::send(fd, datagram.data(), 100, 0);
        const bool second = listener.receivedWithin(300ms) > 0;
        ::close(fd);
        EXPECT_EQ(first, second) << serverName;
        return first;
    }

    qvtest::TempDirectory m_dir;
    std::vector<std::unique_ptr<qvtest::TestWebServer>> m_servers;
    std::unique_ptr<qvtest::DaemonProcess> m_daemon;
};

} // namespace

TEST_F(NetnsTest, ListedHostsAndTheirSubdomainsFailPromptly) {
    for (int family : {4, 6}) {
        for (bool tls : {true, false}) {
            expectFetch("blocked.example", false, family, tls);
            expectFetch("www.blocked.example", false, family, tls);
            expectFetch("configured.example", false, family, tls);
            expectFetch("allowed.example", true, family, tls);
            expectFetch("notblocked.example", true, family, tls);
            expectFetch("blocked.example.net", true, family, tls);
        }
    }
    EXPECT_EQ(status()["droppedFlows"], "12");
    const std::string log = m_daemon->log();
    EXPECT_NE(log.find("BLOCK www.blocked.example"), std::string::npos) << log;
    EXPECT_NE(log.find("Filter started — file 1, handed 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("QUIC initial-key test vector did not match"), std::string::npos) << log;
}

TEST_F(NetnsTest, QuicInitialWithAListedNameIsNotDelivered) {
    for (int family : {4, 6}) {
        qvtest::UdpListener listener(family, 443);
        ASSERT_TRUE(listener.listening());
        SCOPED_TRACE("IPv" + std::to_string(family));
        EXPECT_FALSE(quicDelivered(listener, family, "blocked.example"));
        EXPECT_FALSE(quicDelivered(listener, family, "a.configured.example"));
        EXPECT_TRUE(quicDelivered(listener, family, "allowed.example"));
    }
}

TEST_F(NetnsTest, ChangedListsApplyToTheNextFlow) {
    expectFetch("blocked.example", false);
    expectFetch("later.example", true);
    writeDomainFile("later.example\n");
    expectFetch("later.example", false);
    expectFetch("blocked.example", true);

    ASSERT_EQ(qvtest::saveConfiguration(socketPath(), true, "blocked.example\n"), "OK");
    expectFetch("blocked.example", false);
    expectFetch("configured.example", true);

    // With both lists empty no flow is peeked at all.
    writeDomainFile("");
    ASSERT_EQ(qvtest::saveConfiguration(socketPath(), true, ""), "OK");
    const auto before = status();
    expectFetch("blocked.example", true);
    expectFetch("later.example", true, 6, false);
    const auto after = status();
    EXPECT_EQ(after.at("peekedFlows"), before.at("peekedFlows"));
    EXPECT_EQ(std::stoi(after.at("newFlows")), std::stoi(before.at("newFlows")) + 2);

    // A disabled configuration takes the rules away; enabling brings them back.
    writeDomainFile("blocked.example\n");
    ASSERT_EQ(qvtest::saveConfiguration(socketPath(), false, "blocked.example\n"), "OK");
    EXPECT_EQ(qvtest::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
    expectFetch("blocked.example", true);
    ASSERT_EQ(qvtest::saveConfiguration(socketPath(), true, ""), "OK");
    expectFetch("blocked.example", false);
}

TEST_F(NetnsTest, FailsOpenWithoutTheDaemonAndResumesOnRestart) {
    expectFetch("blocked.example", false);
    // Killed outright: its rules stay, but the queue is bypassed.
    m_daemon->stop(SIGKILL);
    expectFetch("blocked.example", true);
    expectFetch("blocked.example", true, 6);

    startDaemon(); // the saved configuration is enabled
    expectFetch("blocked.example", false);
    expectFetch("blocked.example", false, 6);
    expectFetch("allowed.example", true);

    // Stopped properly: it takes its rules with it.
    EXPECT_EQ(m_daemon->stop(SIGTERM), 0);
    for (int family : {4, 6})
        EXPECT_EQ(qvtest::firewallRules(family).find("QUORVANEL-FILTER"), std::string::npos)
            << qvtest::firewallRules(family);
    expectFetch("blocked.example", true);

    startDaemon();
    expectFetch("blocked.example", false);
    EXPECT_EQ(m_daemon->stop(SIGINT), 0);
    EXPECT_EQ(qvtest::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
}

TEST_F(NetnsTest, ForeignPeerIsRefusedOnTheDaemonSocket) {
    ::chmod(m_dir.path().c_str(), 0755);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        qvtest::ControlClient client(socketPath());
        if (!client.connected())
            ::_exit(4);
        client.send("SAVE 0 1 0\n");
        ::_exit(client.readLine() == "ERR peer not allowed" ? 0 : 5);
    }
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << exitStatus;
    EXPECT_EQ(status()["enabled"], "1") << "the refused request changed nothing";
}

TEST_F(NetnsTest, SecondInstanceOnTheSameQueueLeavesTheFirstAlone) {
    qvtest::DaemonProcess second({QV_FILTER_DAEMON_PATH, "--queue-num", kQueue, "--state-dir",
                                  m_dir.file("state2"), "--socket", m_dir.file("control2.sock"),
                                  "--seats-dir", m_dir.file("seats")});
    std::string error;
    EXPECT_FALSE(second.start(m_dir.file("control2.sock"), &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_NE(qvtest::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
    expectFetch("blocked.example", false);
}
