// The daemon on a real netfilter queue, with real clients and servers, in a
// network namespace of the test's own.
#include "NetnsFixture.h"

#include <csignal>
#include <sys/wait.h>

using namespace std::chrono_literals;

TEST_F(NetnsTest, ListedHostsAndTheirSubdomainsFailPromptly)
{
    for (int family : { 4, 6 }) {
        for (bool tls : { true, false }) {
            // An allowed fetch first: a new IPv6 neighbour can take a second
            // to resolve, which is no part of how fast a dropped flow fails.
            expectFetch("allowed.example", true, family, tls);
            expectFetch("blocked.example", false, family, tls);
            expectFetch("www.blocked.example", false, family, tls);
            expectFetch("configured.example", false, family, tls);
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

TEST_F(NetnsTest, QuicInitialWithAListedNameIsNotDelivered)
{
    for (int family : { 4, 6 }) {
        const auto listener = udpListener(family);
        ASSERT_TRUE(listener->listening());
        SCOPED_TRACE("IPv" + std::to_string(family));
        EXPECT_FALSE(quicDelivered(*listener, family, "blocked.example"));
        EXPECT_FALSE(quicDelivered(*listener, family, "a.configured.example"));
        EXPECT_TRUE(quicDelivered(*listener, family, "allowed.example"));
    }
}

TEST_F(NetnsTest, ChangedListsApplyToTheNextFlow)
{
    expectFetch("blocked.example", false);
    expectFetch("later.example", true);
    writeDomainFile("later.example\n");
    expectFetch("later.example", false);
    expectFetch("blocked.example", true);

    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, "blocked.example\n"), "OK");
    expectFetch("blocked.example", false);
    expectFetch("configured.example", true);

    // With both lists empty no flow is peeked at all.
    writeDomainFile("");
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, ""), "OK");
    const auto before = status();
    expectFetch("blocked.example", true);
    expectFetch("later.example", true, 6, false);
    const auto after = status();
    EXPECT_EQ(after.at("peekedFlows"), before.at("peekedFlows"));
    EXPECT_EQ(std::stoi(after.at("newFlows")), std::stoi(before.at("newFlows")) + 2);

    // A disabled configuration takes the rules away; enabling brings them back.
    writeDomainFile("blocked.example\n");
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), false, "blocked.example\n"), "OK");
    EXPECT_EQ(testsupport::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
    expectFetch("blocked.example", true);
    ASSERT_EQ(testsupport::saveConfiguration(socketPath(), true, ""), "OK");
    expectFetch("blocked.example", false);
}

TEST_F(NetnsTest, FailsOpenWithoutTheDaemonAndResumesOnRestart)
{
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
    for (int family : { 4, 6 })
        EXPECT_EQ(testsupport::firewallRules(family).find("QUORVANEL-FILTER"), std::string::npos)
            << testsupport::firewallRules(family);
    expectFetch("blocked.example", true);

    startDaemon();
    expectFetch("blocked.example", false);
    EXPECT_EQ(m_daemon->stop(SIGINT), 0);
    EXPECT_EQ(testsupport::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
}

TEST_F(NetnsTest, ForeignPeerIsRefusedOnTheDaemonSocket)
{
    ::chmod(m_dir.path().c_str(), 0755);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        testsupport::ControlClient client(socketPath());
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

TEST_F(NetnsTest, SecondInstanceOnTheSameQueueLeavesTheFirstAlone)
{
    testsupport::DaemonProcess second({ QV_FILTER_DAEMON_PATH, "--queue-num", testsupport::kQueue, "--state-dir",
        m_dir.file("state2"), "--socket", m_dir.file("control2.sock"), "--seats-dir", m_dir.file("seats") });
    std::string error;
    EXPECT_FALSE(second.start(m_dir.file("control2.sock"), &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_NE(testsupport::firewallRules(4).find("QUORVANEL-FILTER"), std::string::npos);
    expectFetch("blocked.example", false);
}

// A listed and an allowed site on one address (shared hosting, a CDN): the
// verdict on one connection must not fall on the next connection that
// happens to use the same source port, whichever way the verdict went.
TEST_F(NetnsTest, VerdictStaysWithItsOwnConnection)
{
    const std::string python = qvfilter::CommandRunner::findProgram("python3");
    auto samePort = [&](const std::string& address, const char* port, const char* first, const char* second,
                        const char* gap) {
        return testsupport::runClient({ python, QV_NETNS_CLIENTS, "same-port", address, port, first, second, gap });
    };
    for (const std::string& address : { testsupport::serverAddress(4), testsupport::serverAddress(6) }) {
        for (const char* gap : { "0", "0.2", "0.9" }) {
            SCOPED_TRACE(address + " after " + gap + " s");
            const auto run = samePort(address, "443", "blocked.example", "allowed.example", gap);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("blocked.example 1"), std::string::npos) << run.output;
        }
    }
    // An allowed connection the server aborts leaves its conntrack entry to
    // be taken over the same way.
    writeDomainFile("blocked.example\nother.example:8080\n");
    std::unique_ptr<testsupport::TestWebServer> aborting;
    {
        testsupport::ServerSide serverSide;
        aborting = std::make_unique<testsupport::TestWebServer>(4, 8080, std::string(), true);
    }
    ASSERT_TRUE(aborting->listening());
    const auto run = samePort(testsupport::serverAddress(4), "8080", "allowed.example", "blocked.example", "0.2");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("allowed.example 0"), std::string::npos) << run.output;
}

// A request written in many segments at once: those queued behind the
// verdict on its first one go with that verdict, though they come after
// earlier data of their connection.
TEST_F(NetnsTest, SegmentsQueuedBehindTheVerdictShareIt)
{
    for (const auto& [host, listed] : { std::pair { "allowed.example", false }, { "blocked.example", true } }) {
        std::vector<std::string> argv { qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS,
            "http-in-parts", testsupport::serverAddress(4), "80", "0",
            testsupport::hexText("GET / HTTP/1.1\r\nHost: " + std::string(host) + "\r\n") };
        for (int i = 0; i < 40; ++i)
            argv.push_back(
                testsupport::hexText("X-Part-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n"));
        argv.push_back(testsupport::hexText("\r\n"));
        const auto run = testsupport::runClient(argv);
        EXPECT_EQ(run.exitCode, listed ? 1 : 0) << host << "\n" << run.output;
    }
    EXPECT_EQ(status()["resetFlows"], "0");
}
