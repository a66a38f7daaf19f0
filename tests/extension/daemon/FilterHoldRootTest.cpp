// The hold the application hands over with its SAVE, against the real
// daemon and a client that is not root, as any process of the console user
// would talk to it. Polkit is the fake of FakePolkit.h (no polkit daemon
// can answer a test for a password).
#include "ControlClient.h"
#include "ControlServer.h"
#include "FakePolkit.h"
#include "NetnsHarness.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qvfilter::FilterConfiguration;
using testsupport::ControlClient;

constexpr uid_t kUser = 65534; // the console user's stand-in, not root

double secondsFromNow(double seconds)
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + seconds;
}

FilterConfiguration adultHeld(const std::string& domains)
{
    FilterConfiguration config { true, domains, 1734300000.0, {} };
    config.hold.adult = true;
    config.hold.setHeldNames("adult.example\n");
    return config;
}

class FilterHoldRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = testsupport::enterFreshNetworkNamespace();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_FALSE(m_polkit.busAddress().empty()) << "no private D-Bus daemon";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_polkit.busAddress().c_str(), 1);
        ::chmod(m_dir.path().c_str(), 0755); // the user must reach the socket
        ::mkdir(m_dir.file("seats").c_str(), 0755);
        m_daemon = std::make_unique<testsupport::DaemonProcess>(std::vector<std::string> { QV_FILTER_DAEMON_PATH,
            "--queue-num", "33", "--no-rules", "--state-dir", m_dir.file("state"), "--socket", socketPath(),
            "--seats-dir", m_dir.file("seats"), "--allow-uid", std::to_string(kUser) });
        std::string error;
        ASSERT_TRUE(m_daemon->start(socketPath(), &error)) << error;
    }

    void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    std::string socketPath() const { return m_dir.file("control.sock"); }

    // Runs `request` as the user in a child process; its reply line, and
    // the child's pid in `pid`.
    std::string asUser(const std::function<std::string(ControlClient&)>& request, pid_t* pid = nullptr)
    {
        return testsupport::inChildAs(
            kUser,
            [&] {
                ControlClient client(socketPath());
                return client.connected() ? request(client) : "no connection";
            },
            pid);
    }

    std::string saveAsUser(const FilterConfiguration& config)
    {
        return asUser([&](ControlClient& c) { return c.save(config); });
    }

    std::string removeAsUser(pid_t* pid = nullptr)
    {
        return asUser([](ControlClient& c) { return c.remove(); }, pid);
    }

    std::optional<FilterConfiguration> loaded() { return testsupport::loadConfiguration(socketPath()); }

    testsupport::FakePolkit m_polkit;
    testsupport::TempDirectory m_dir;
    std::unique_ptr<testsupport::DaemonProcess> m_daemon;
};

} // namespace

TEST_F(FilterHoldRootTest, AdultHoldRefusesTurningOffUnlessAnAdministratorAuthorizes)
{
    ASSERT_EQ(saveAsUser(adultHeld("adult.example\nmine.example\n")), "OK");

    pid_t client = 0;
    EXPECT_TRUE(removeAsUser(&client).starts_with("ERR refused: adult-site protection keeps the filter on"));
    EXPECT_EQ(m_polkit.calls(), 1);
    EXPECT_EQ(m_polkit.lastPid(), client) << "polkit must be asked about the requesting process itself";
    EXPECT_EQ(m_polkit.lastAction(), "com.trevanholt.Quorvanel.ContentFilter.override");

    FilterConfiguration off = adultHeld("adult.example\n");
    off.enabled = false;
    EXPECT_TRUE(saveAsUser(off).starts_with("ERR refused:"));
    FilterConfiguration dropped { true, "mine.example\n", 1734300000.0, {} };
    EXPECT_TRUE(saveAsUser(dropped).starts_with("ERR refused: adult-site protection keeps adult.example blocked"));
    // Adding names, or dropping one that is not held, is no loosening.
    EXPECT_EQ(saveAsUser(adultHeld("adult.example\nnew.example\n")), "OK");
    const auto kept = loaded();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->enabled);
    EXPECT_EQ(kept->domains, "adult.example\nnew.example\n");
    EXPECT_TRUE(kept->hold.adult);

    m_polkit.authorize = true;
    EXPECT_EQ(removeAsUser(), "OK");
    EXPECT_FALSE(loaded());
}

TEST_F(FilterHoldRootTest, TheHoldIsNeverLoosenedAndEndsOnItsOwnTime)
{
    FilterConfiguration strict { true, "mine.example\n", 1734300000.0, {} };
    strict.hold.strictUntil = secondsFromNow(2);
    ASSERT_EQ(saveAsUser(strict), "OK");
    // A SAVE without the hold does not lift it: strict mode is never shortened.
    ASSERT_EQ(saveAsUser({ true, "mine.example\n", 1734300000.0, {} }), "OK");
    EXPECT_EQ(loaded()->hold.strictUntil, strict.hold.strictUntil);
    EXPECT_TRUE(removeAsUser().starts_with("ERR refused: strict mode keeps the filter on until "));

    // Strict mode holds the list: its names stay in every save.
    EXPECT_TRUE(saveAsUser(adultHeld("adult.example\n")).starts_with("ERR refused: no blocked website"));
    // A turn-off announced now may complete a cooldown later at the
    // earliest, whatever moment the request names.
    ASSERT_EQ(saveAsUser(adultHeld("adult.example\nmine.example\n")), "OK");
    FilterConfiguration announced = adultHeld("adult.example\nmine.example\n");
    announced.hold.adultUnlocksAt = secondsFromNow(1);
    ASSERT_EQ(saveAsUser(announced), "OK");
    EXPECT_GE(*loaded()->hold.adultUnlocksAt, secondsFromNow(85000));

    // The application's own turn-off once its rules allow it: strict mode
    // has ended and the adult-site turn-off's moment has come (as root saved
    // it, root being an administrator).
    std::this_thread::sleep_for(2100ms);
    FilterConfiguration due = adultHeld("adult.example\n");
    due.hold.adultUnlocksAt = secondsFromNow(-1);
    ControlClient root(socketPath());
    ASSERT_EQ(root.save(due), "OK");
    const int asked = m_polkit.calls();
    EXPECT_EQ(saveAsUser({ false, "mine.example\n", 1734300000.0, {} }), "OK");
    EXPECT_EQ(removeAsUser(), "OK");
    EXPECT_EQ(m_polkit.calls(), asked) << "nothing held, so nobody is asked";
}

// Requests waiting at an administrator's prompt that nobody answers never
// take the places the application's own requests need.
TEST_F(FilterHoldRootTest, RequestsWaitingForAnAdministratorLeaveRoomForTheApplication)
{
    ASSERT_EQ(saveAsUser(adultHeld("adult.example\n")), "OK");
    m_polkit.silent = true;
    std::vector<pid_t> waiting;
    for (size_t i = 0; i < qvfilter::ControlServer::kMaxConnections; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(3);
            ControlClient client(socketPath());
            client.remove();
            ::_exit(0);
        }
        waiting.push_back(child);
    }
    for (int i = 0; i < 250 && m_polkit.calls() < 2; ++i)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(1s); // every REMOVE has come in by now
    EXPECT_EQ(saveAsUser(adultHeld("adult.example\nmore.example\n")), "OK");
    EXPECT_TRUE(removeAsUser().starts_with("ERR refused: adult-site protection keeps the filter on"));
    m_polkit.silent = false;
    for (pid_t child : waiting)
        ::waitpid(child, nullptr, 0);
}
