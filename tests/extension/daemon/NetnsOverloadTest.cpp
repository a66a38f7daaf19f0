// The filter under load: floods of connections and of half-sent requests,
// and a queue that overflows, never let a listed site's flow through unread.
#include "NetnsFixture.h"

#include "PacketQueue.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include <thread>

extern char** environ;

using namespace std::chrono_literals;

namespace {

class NetnsOverloadTest : public NetnsTest {
protected:
    ~NetnsOverloadTest() override
    {
        for (pid_t pid : m_flooders) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void startFlood(const std::string& address, const std::string& port, const std::string& seconds)
    {
        std::vector<std::string> args { qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS, "flood",
            address, port, seconds };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        m_flooders.push_back(pid);
    }

    std::vector<pid_t> m_flooders;
};

} // namespace

TEST_F(NetnsOverloadTest, ListedSiteStaysBlockedUnderAConnectionFlood)
{
    // A local server takes a flood over loopback, as a local proxy or
    // development server would; a second flood goes to the servers' side.
    testsupport::TestWebServer local(4, 443, m_dir.path());
    ASSERT_TRUE(local.listening());
    for (int i = 0; i < 2; ++i) {
        startFlood("127.0.0.1", "443", "6");
        startFlood(testsupport::serverAddress(4), "80", "6");
    }
    std::this_thread::sleep_for(300ms);
    int reached = 0;
    for (int i = 0; i < 60; ++i)
        reached += fetch("blocked.example").exitCode == 0;
    EXPECT_EQ(reached, 0) << "of 60 requests to a listed site";
    expectFetch("allowed.example", true);
}

TEST_F(NetnsOverloadTest, FullQueueDropsPacketsInsteadOfPassingThem)
{
    // A daemon that cannot keep up: stopped, its queue fills with datagrams.
    const auto listener = udpListener(4);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(443);
    ::inet_pton(AF_INET, testsupport::serverAddress(4).c_str(), &a.sin_addr);
    const pid_t daemon = m_daemon->pid();
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    // Queued datagrams stay charged to their socket: many sockets, none waits.
    // Long-header bytes, as a QUIC packet starts, so the rules queue them.
    const testsupport::Bytes junk(64, 0xC0);
    std::vector<int> sockets;
    int sent = 0;
    for (int s = 0; s < 200; ++s) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockets.push_back(fd);
        for (int i = 0; i < 200; ++i)
            sent += ::send(fd, junk.data(), junk.size(), 0) > 0;
    }
    const auto run = fetch("blocked.example");
    ::kill(daemon, SIGCONT);
    for (int fd : sockets)
        ::close(fd);
    EXPECT_GT(sent, int(qvfilter::PacketQueue::kQueueLength));
    EXPECT_NE(run.exitCode, 0) << "a listed site was reached past a full queue";
    // Once the daemon catches up, service resumes and the overload is logged.
    EXPECT_LT(listener->receivedWithin(3s), sent);
    expectFetch("allowed.example", true);
    expectFetch("blocked.example", false);
    std::this_thread::sleep_for(10500ms);
    const std::string log = m_daemon->log();
    EXPECT_NE(log.find("Filter queue overloaded"), std::string::npos) << log;
}

TEST_F(NetnsOverloadTest, HalfSentHellosNeverLetAWholeListedHelloThrough)
{
    const std::string address = testsupport::serverAddress(4);
    // Other half-sent hellos before and after the listed one's first half;
    // with none before, the listed one is the flow forgotten to make room.
    for (const auto& [before, after] : { std::pair { "100", "350" }, { "0", "420" } }) {
        for (const auto& [name, listed] : { std::pair { "blocked.example", true }, { "allowed.example", false } }) {
            SCOPED_TRACE(std::string(name) + " after " + before);
            const auto run = testsupport::runClient({ qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS,
                "hello-among-half-hellos", address, name, before, after });
            if (listed || std::string(before) != "0") {
                EXPECT_EQ(run.exitCode, listed ? 1 : 0) << run.output;
            } else {
                EXPECT_EQ(run.exitCode, 1) << "a forgotten flow is reset, whatever its host\n" << run.output;
            }
        }
    }
    EXPECT_GT(std::stoi(status()["evictedFlows"]), 0);
    EXPECT_GT(std::stoi(status()["resetFlows"]), 0);
    EXPECT_NE(m_daemon->log().find("the longest-waiting one is forgotten"), std::string::npos);
}

// 800 clients at once, each writing its request in two parts 0.3 s apart:
// far more waiting flows than the daemon keeps, yet not one request to the
// listed site is answered.
TEST_F(NetnsOverloadTest, SplitRequestFloodNeverReachesAListedSite)
{
    std::vector<std::thread> flooders;
    std::vector<testsupport::ClientRun> runs(8);
    for (auto& run : runs)
        flooders.emplace_back([&run] {
            run = testsupport::runClient({ qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS,
                "split-flood", testsupport::serverAddress(4), "blocked.example", "100", "4" });
        });
    for (auto& flooder : flooders)
        flooder.join();
    int answered = 0;
    int sent = 0;
    for (const auto& run : runs) {
        int a = 0;
        int s = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str(), "answered %d of %d", &a, &s), 2) << run.output;
        answered += a;
        sent += s;
    }
    RecordProperty("requests", sent);
    EXPECT_GT(sent, 2000);
    EXPECT_EQ(answered, 0) << "of " << sent << " requests to a listed site";
    EXPECT_GT(std::stoi(status()["evictedFlows"]), 0) << "the flood never overflowed the waiting flows";
    expectFetch("allowed.example", true, 4, false);
}

// A request that pauses in its middle for longer than the daemon waits for
// an undecided flow is reset when it goes on, not read from its middle.
TEST_F(NetnsOverloadTest, RequestPausedPastTheWaitIsReset)
{
    // A server that waits for the rest as long as the client pauses (the
    // fixture's answer after 2 s); its port is queued by the list.
    writeDomainFile("blocked.example\nother.example:8080\n");
    std::unique_ptr<testsupport::TestWebServer> patient;
    {
        testsupport::ServerSide serverSide;
        patient = std::make_unique<testsupport::TestWebServer>(4, 8080);
    }
    ASSERT_TRUE(patient->listening());
    patient->setPatience(41s);
    const auto run = testsupport::runClient({ qvfilter::CommandRunner::findProgram("python3"), QV_NETNS_CLIENTS,
        "http-in-parts", testsupport::serverAddress(4), "8080", "38", testsupport::hexText("GET / HTTP/1.1\r\nHo"),
        testsupport::hexText("st: blocked.example\r\n\r\n") });
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_GT(std::stoi(status()["resetFlows"]), 0);
}
