// The list's hold against a process of the console user (not root, no
// password), with real clients and a server in a second namespace: while the
// application's hold runs, no SAVE and no change of the domain file lets a
// listed site through. Polkit is the fake of FakePolkit.h (no polkit daemon
// can answer a test for a password).
#include "FakePolkit.h"
#include "NetnsFixture.h"

#include <csignal>
#include <cstdlib>

namespace {

using qvfilter::FilterConfiguration;
using testsupport::ControlClient;

constexpr uid_t kUser = 65534; // the console user's stand-in, not root

double secondsFromNow(double seconds)
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + seconds;
}

class NetnsHoldTest : public testsupport::NetnsTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_polkit.busAddress().empty()) << "no private D-Bus daemon";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_polkit.busAddress().c_str(), 1);
        NetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::chmod(m_dir.path().c_str(), 0755); // the user must reach the socket
        restartDaemon();
    }

    void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    // The fixture's daemon, answering the user too.
    void restartDaemon()
    {
        m_daemon->stop(SIGTERM);
        m_daemon = std::make_unique<testsupport::DaemonProcess>(
            std::vector<std::string> { QV_FILTER_DAEMON_PATH, "--queue-num", testsupport::kQueue, "--state-dir",
                m_dir.file("state"), "--socket", socketPath(), "--domain-file", m_dir.file("domains.txt"),
                "--seats-dir", m_dir.file("seats"), "--allow-uid", std::to_string(kUser) });
        std::string error;
        ASSERT_TRUE(m_daemon->start(socketPath(), &error)) << error;
    }

    std::string asUser(const std::function<std::string(ControlClient&)>& request)
    {
        return testsupport::inChildAs(kUser, [&] {
            ControlClient client(socketPath());
            return client.connected() ? request(client) : "no connection";
        });
    }

    std::string saveAsUser(const FilterConfiguration& config)
    {
        return asUser([&](ControlClient& c) { return c.save(config); });
    }

    std::optional<FilterConfiguration> loaded() { return testsupport::loadConfiguration(socketPath()); }

    testsupport::FakePolkit m_polkit;
};

} // namespace

TEST_F(NetnsHoldTest, AHeldListLosesNoNameWhateverTheUserSavesOrWrites)
{
    // The application's save while a block runs for another hour.
    FilterConfiguration app { true, "configured.example\n", 1734300000.0, {} };
    app.hold.listUntil = secondsFromNow(3600);
    ASSERT_EQ(saveAsUser(app), "OK");

    // The user empties the domain file and saves an empty list, then tries
    // to switch the filter off.
    writeDomainFile("");
    const std::string narrowed = saveAsUser({ true, "", 0, {} });
    EXPECT_TRUE(narrowed.starts_with("ERR refused: no blocked website can be removed until ")) << narrowed;
    EXPECT_TRUE(saveAsUser(
        { false, "configured.example\n", 0,
            {} }).starts_with("ERR refused: blocking keeps the filter on until "));
    EXPECT_TRUE(asUser([](ControlClient& c) {
        return c.remove();
    }).starts_with("ERR refused: blocking keeps the filter on until "));
    EXPECT_EQ(status()["filtering"], "1");
    expectFetch("allowed.example", true);
    expectFetch("configured.example", false);
    expectFetch("blocked.example", false); // listed only in the file the user emptied

    // Names may be added; a shorter hold leaves the longer one in place.
    FilterConfiguration added { true, "blocked.example\nconfigured.example\nnew.example\n", 1734300001.0, {} };
    added.hold.listUntil = secondsFromNow(5);
    EXPECT_EQ(saveAsUser(added), "OK");
    expectFetch("new.example", false);
    EXPECT_NEAR(loaded()->hold.listUntil, app.hold.listUntil, 0.001);

    // The hold is saved with the configuration: a restart keeps it.
    restartDaemon();
    EXPECT_TRUE(saveAsUser({ true, "", 0, {} }).starts_with("ERR refused: no blocked website can be removed"));
    expectFetch("configured.example", false);
    expectFetch("new.example", false);
    expectFetch("blocked.example", false); // the file still lacks it

    // An administrator's authorization lifts it.
    m_polkit.authorize = true;
    EXPECT_EQ(saveAsUser({ true, "", 0, {} }), "OK");
    expectFetch("configured.example", true);
}
