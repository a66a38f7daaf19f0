#include "ControlServer.h"
#include "FilterConfigurationStore.h"

#include "ControlClient.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qvfilter;
using testsupport::ControlClient;

namespace {

class ControlServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(m_dir.path().c_str(), 0755); // other users must reach the socket to be refused
        ControlServer::Handlers handlers;
        handlers.load = [this] {
            ++m_loadsRunning;
            while (m_holdLoads)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --m_loadsRunning;
            return m_store.load();
        };
        handlers.save = [this](const FilterConfiguration& c, const ControlServer::Peer&) {
            std::string error;
            return m_store.save(c, &error) ? std::string() : error;
        };
        handlers.remove = [this](const ControlServer::Peer&) {
            std::string error;
            return m_store.remove(&error) ? std::string() : error;
        };
        handlers.status = [] { return std::string("enabled=0"); };
        handlers.allowedUids = [this] { return m_allowed; };
        m_allowed = { ::getuid() };
        m_server = std::make_unique<ControlServer>(socketPath(), handlers);
        std::string error;
        ASSERT_TRUE(m_server->start(&error)) << error;
    }

    std::string socketPath() const { return m_dir.file("control.sock"); }

    // Connects as another user in a child process; returns the first reply line.
    std::string replyAsUser(uid_t uid)
    {
        return testsupport::inChildAs(uid, [this] {
            ControlClient client(socketPath());
            return client.connected() ? (client.send("STATUS\n"), client.readLine()) : "no connection";
        });
    }

    std::atomic<int> m_loadsRunning { 0 };
    std::atomic<bool> m_holdLoads { false }; // loads wait while set
    testsupport::TempDirectory m_dir;
    FilterConfigurationStore m_store { m_dir.path() + "/state" };
    std::vector<uid_t> m_allowed;
    std::unique_ptr<ControlServer> m_server;
};

} // namespace

TEST_F(ControlServerTest, SaveLoadRemoveOnOneConnection)
{
    ControlClient client(socketPath());
    ASSERT_TRUE(client.connected());
    std::optional<FilterConfiguration> loaded;
    EXPECT_EQ(client.load(&loaded), "NONE");
    const FilterConfiguration config { true, "a.example\nb.example\n", 1734300000.25, {} };
    EXPECT_EQ(client.save(config), "OK");
    EXPECT_EQ(client.load(&loaded), "CONFIG 1 1734300000.25 20");
    EXPECT_EQ(loaded, config);
    EXPECT_EQ(client.status(), "STATUS enabled=0");
    EXPECT_EQ(client.remove(), "OK");
    EXPECT_EQ(client.load(&loaded), "NONE");
}

TEST_F(ControlServerTest, NonUtf8TextIsRefusedAndTheConnectionGoesOn)
{
    ControlClient client(socketPath());
    EXPECT_EQ(client.save({ true, "bad\xFF.example\n", 1, {} }), "ERR domain text is not UTF-8");
    EXPECT_EQ(client.status(), "STATUS enabled=0");
    std::optional<FilterConfiguration> loaded;
    EXPECT_EQ(client.load(&loaded), "NONE");
}

TEST_F(ControlServerTest, MalformedRequestsEndTheConnection)
{
    const std::pair<const char*, const char*> cases[] = {
        { "SAVE 2 1 0\n", "ERR malformed SAVE" },
        { "SAVE 1 x 0\n", "ERR malformed SAVE" },
        { "SAVE 1 1 -1\n", "ERR malformed SAVE" },
        { "SAVE 1 inf 0\n", "ERR malformed SAVE" },
        { "SAVE 1 1\n", "ERR unknown request" },
        { "SAVE 1 1 99999999999\n", "ERR domain text too large" },
        { "LOAD extra\n", "ERR unknown request" },
        { "\n", "ERR empty request" },
        { "DELETE\n", "ERR unknown request" },
    };
    for (const auto& [request, reply] : cases) {
        ControlClient client(socketPath());
        client.send(request);
        EXPECT_EQ(client.readLine(), reply) << request;
        EXPECT_EQ(client.readLine(), "") << "connection stays open after " << request;
    }
    ControlClient longLine(socketPath());
    longLine.send(std::string(5000, 'A'));
    EXPECT_EQ(longLine.readLine(), "");
    EXPECT_FALSE(m_store.load());
}

TEST_F(ControlServerTest, ForeignPeerIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    EXPECT_EQ(replyAsUser(65534), "ERR peer not allowed");
    m_allowed.push_back(65534);
    EXPECT_EQ(replyAsUser(65534), "STATUS enabled=0");
}

// Silent peers holding connections open delay nobody; past the cap of
// connections served at once, a new one is told so at once.
TEST_F(ControlServerTest, SilentPeersDelayNobody)
{
    std::vector<std::unique_ptr<ControlClient>> silent;
    for (size_t i = 0; i + 1 < ControlServer::kMaxConnections; ++i) {
        silent.push_back(std::make_unique<ControlClient>(socketPath()));
        ASSERT_TRUE(silent.back()->connected());
    }
    ControlClient client(socketPath());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.status(), "STATUS enabled=0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    for (int i = 0; i < 50 && m_server->activeConnections() < ControlServer::kMaxConnections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ControlClient oneTooMany(socketPath());
    EXPECT_EQ(oneTooMany.readLine(), "ERR busy");
    EXPECT_EQ(client.status(), "STATUS enabled=0") << "served connections go on";
}

// Requests that may hold a whole domain text are served two at a time; a
// third waits for a turn and is served once one ends, while small requests
// go on.
TEST_F(ControlServerTest, LargeRequestsTakeTurns)
{
    m_holdLoads = true;
    std::vector<std::unique_ptr<ControlClient>> loads;
    for (int i = 0; i < 3; ++i) {
        loads.push_back(std::make_unique<ControlClient>(socketPath()));
        loads.back()->send("LOAD\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_loadsRunning.load(), ControlServer::kMaxLargeRequests);
    ControlClient small(socketPath());
    EXPECT_EQ(small.status(), "STATUS enabled=0");
    m_holdLoads = false;
    for (auto& load : loads)
        EXPECT_EQ(load->readLine(), "NONE");
}
