#include "ControlServer.h"
#include "FilterConfigurationStore.h"

#include "ControlClient.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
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
        // The daemon's way: the text is streamed from the file in place.
        handlers.load = [this]() -> std::optional<ConfigurationSnapshot> {
            const int fd = m_store.openCurrent();
            return fd >= 0 ? FilterConfigurationStore::snapshotOpened(fd) : std::nullopt;
        };
        handlers.save = [this](const FilterConfiguration& c, const ControlServer::Peer&) {
            ++m_savesRunning;
            while (m_holdSaves && c.domains.size() > ControlServer::kLargeBodyBytes)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --m_savesRunning;
            std::lock_guard lock(m_storeMutex); // as the daemon orders its saves
            std::string error;
            return m_store.save(c, &error) ? std::string() : error;
        };
        handlers.remove = [this](const ControlServer::Peer&) {
            std::string error;
            return m_store.remove(&error) ? std::string() : error;
        };
        handlers.status = [] { return std::string("enabled=0"); };
        handlers.allowedUids = [this] { return m_allowed; };
        handlers.saveArriving = [this](bool arriving) {
            m_savesArriving += arriving ? 1 : -1;
            m_arrivalsTold += arriving ? 1 : 0;
        };
        m_allowed = { ::getuid() };
        // Short enough for peers that stop reading or wait for a turn to
        // be seen ending within a test.
        ControlServer::Limits limits;
        limits.reply = std::chrono::milliseconds(4000);
        limits.stall = std::chrono::milliseconds(300);
        limits.largeTurn = std::chrono::milliseconds(500);
        m_server = std::make_unique<ControlServer>(socketPath(), handlers, limits);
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

    // Waits until no more than `count` connections are being served.
    bool connectionsDropTo(size_t count)
    {
        for (int i = 0; i < 1000 && m_server->activeConnections() > count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_server->activeConnections() <= count;
    }

    std::mutex m_storeMutex;
    std::atomic<int> m_savesRunning { 0 };
    std::atomic<int> m_savesArriving { 0 };
    std::atomic<int> m_arrivalsTold { 0 };
    std::atomic<bool> m_holdSaves { false }; // large saves wait while set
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

// A save is told of from its request line, while its text still comes,
// until it is answered or its peer goes, and so is a load while it is
// served; a malformed save never is.
TEST_F(ControlServerTest, ASaveIsToldOfFromItsRequestLineUntilItEnds)
{
    const auto arrivingBecomes = [this](int count) {
        for (int i = 0; i < 500 && m_savesArriving != count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_savesArriving == count;
    };
    ControlClient client(socketPath());
    client.send("SAVE 1 1 20\na.example\n");
    EXPECT_TRUE(arrivingBecomes(1));
    client.send("b.example\n");
    EXPECT_EQ(client.readLine(), "OK");
    EXPECT_TRUE(arrivingBecomes(0));
    {
        ControlClient leaving(socketPath());
        leaving.send("SAVE 1 1 20\na.ex");
        EXPECT_TRUE(arrivingBecomes(1));
    }
    EXPECT_TRUE(arrivingBecomes(0));
    std::optional<FilterConfiguration> loaded;
    EXPECT_EQ(client.load(&loaded), "CONFIG 1 1 20");
    EXPECT_TRUE(arrivingBecomes(0));
    ControlClient malformed(socketPath());
    malformed.send("SAVE 2 1 0\n");
    EXPECT_EQ(malformed.readLine(), "ERR malformed SAVE");
    EXPECT_EQ(m_arrivalsTold.load(), 3);
}

namespace {

// Hands out its bytes in the pieces given, one piece a call.
class PiecesChannel : public ControlServer::Channel {
public:
    explicit PiecesChannel(std::vector<std::string> pieces)
        : m_pieces(std::move(pieces))
    {
    }
    size_t receive(char* buffer, size_t size, std::chrono::steady_clock::time_point) override
    {
        if (m_next == m_pieces.size())
            return 0;
        std::string& piece = m_pieces[m_next];
        const size_t n = std::min(size, piece.size());
        std::memcpy(buffer, piece.data(), n);
        piece.erase(0, n);
        m_next += piece.empty() ? 1 : 0;
        return n;
    }
    bool send(std::string_view bytes, std::chrono::steady_clock::time_point) override
    {
        m_sent += bytes;
        return true;
    }
    std::string m_sent;

private:
    std::vector<std::string> m_pieces;
    size_t m_next = 0;
};

} // namespace

// A text is checked for UTF-8 as its pieces arrive: a character cut
// between two pieces is whole, one left unfinished at the text's end or
// followed by a wrong byte is not.
TEST_F(ControlServerTest, TextIsCheckedForUtf8AcrossThePiecesItArrivesIn)
{
    const std::pair<std::string, const char*> cases[] = {
        { "b\xC3\xA4r.example\n\xF0\x9F\x98\x80.example\n", "OK\n" },
        { "b\xC3(r.example\n", "ERR domain text is not UTF-8\n" },
        { "bar.example\n\xF0\x9F\x98", "ERR domain text is not UTF-8\n" },
    };
    for (const auto& [text, reply] : cases) {
        const std::string request = "SAVE 1 1 " + std::to_string(text.size()) + "\n" + text;
        const size_t textStart = request.size() - text.size();
        for (size_t cut = textStart; cut <= request.size(); ++cut) {
            PiecesChannel channel({ request.substr(0, cut), request.substr(cut) });
            m_server->serveChannel(channel, ControlServer::Peer { ::getuid(), ::getpid() });
            EXPECT_EQ(channel.m_sent, reply) << "cut at " << cut - textStart << " of " << text;
        }
    }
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
    // Answered while they stay silent: a server that waited out each silent
    // peer's request time would leave the client (which waits 10 s) unanswered.
    EXPECT_EQ(client.status(), "STATUS enabled=0");
    for (int i = 0; i < 50 && m_server->activeConnections() < ControlServer::kMaxConnections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ControlClient oneTooMany(socketPath());
    EXPECT_EQ(oneTooMany.readLine(), "ERR busy");
    EXPECT_EQ(client.status(), "STATUS enabled=0") << "served connections go on";
}

// Saves that hold a whole large domain text are served two at a time; a
// third waits for a turn and, when none comes in time, is told so, while
// small requests go on. A turn given back serves the next one.
TEST_F(ControlServerTest, LargeSavesTakeTurnsAndAreRefusedPastTheBound)
{
    m_holdSaves = true;
    const FilterConfiguration large { true, std::string(2 * ControlServer::kLargeBodyBytes, 'a'), 1, {} };
    std::vector<std::string> replies(ControlServer::kMaxLargeRequests + 1);
    std::vector<std::thread> savers;
    for (auto& reply : replies) {
        savers.emplace_back([this, &large, &reply] {
            ControlClient client(socketPath());
            reply = client.save(large);
        });
    }
    for (int i = 0; i < 300 && m_savesRunning < ControlServer::kMaxLargeRequests; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_savesRunning.load(), ControlServer::kMaxLargeRequests);
    ControlClient small(socketPath());
    EXPECT_EQ(small.status(), "STATUS enabled=0");
    EXPECT_EQ(small.save({ true, "small.example\n", 2, {} }), "OK") << "small saves need no turn";
    // The one without a turn is let go first (the held two and `small`
    // stay), then the held ones finish.
    EXPECT_TRUE(connectionsDropTo(3));
    m_holdSaves = false;
    for (auto& saver : savers)
        saver.join();
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "OK"), ControlServer::kMaxLargeRequests)
        << replies[0] << " | " << replies[1] << " | " << replies[2];
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "ERR busy"), 1);
    ControlClient next(socketPath());
    EXPECT_EQ(next.save(large), "OK");
}

// A LOAD whose peer stops reading, or reads too slowly to take the reply in
// time, gives up its connection; meanwhile every other peer is served, and
// the text comes whole to one that reads.
TEST_F(ControlServerTest, PeersThatDoNotTakeALoadHoldNobody)
{
    // Far more than the socket's buffers hold.
    std::string domains;
    for (int i = 0; domains.size() < 4 * 1024 * 1024; ++i)
        domains += "site" + std::to_string(i) + ".example\n";
    const FilterConfiguration config { true, domains, 1734300000.25, {} };
    ASSERT_EQ(ControlClient(socketPath()).save(config), "OK");

    std::vector<std::unique_ptr<ControlClient>> abandoned;
    for (int i = 0; i < 4; ++i) {
        abandoned.push_back(std::make_unique<ControlClient>(socketPath()));
        abandoned.back()->send("LOAD\n");
    }
    std::atomic<bool> trickling { true };
    std::thread slow([&] {
        ControlClient client(socketPath());
        client.send("LOAD\n");
        while (trickling && !client.readBytes(4096).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    ControlClient other(socketPath());
    EXPECT_EQ(other.status(), "STATUS enabled=0");
    std::optional<FilterConfiguration> loaded;
    EXPECT_EQ(other.load(&loaded), "CONFIG 1 1734300000.25 " + std::to_string(domains.size()));
    EXPECT_EQ(loaded, config);
    EXPECT_TRUE(connectionsDropTo(1)) << "the silent and the slow peers are let go";
    trickling = false;
    slow.join();
}
