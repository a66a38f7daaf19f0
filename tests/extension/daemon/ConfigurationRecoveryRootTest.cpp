// The daemon started on a damaged configuration: it comes up with the
// previous good one, filtering, rather than switched off.
#include "ControlClient.h"
#include "NetnsHarness.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>

namespace {

// Two saves give the daemon a current and a previous configuration. After the current file is cut
// short, a second daemon on the same state directory must load the first save and set the damaged
// file aside.
TEST(ConfigurationRecoveryRootTest, DamagedConfigurationAtStartGivesWayToThePreviousOne)
{
    // A non-empty answer is the reason the namespace could not be entered, and the test is skipped
    // with it.
    const std::string why = testsupport::enterFreshNetworkNamespace();
    if (!why.empty())
        GTEST_SKIP() << why;
    testsupport::TempDirectory dir;
    ::mkdir(dir.file("seats").c_str(), 0755);
    const std::string socket = dir.file("control.sock");
    // Both daemons get these same arguments, so the second finds the state the first left.
    const std::vector<std::string> args { QV_FILTER_DAEMON_PATH, "--queue-num", "34", "--no-rules", "--state-dir",
        dir.file("state"), "--socket", socket, "--seats-dir", dir.file("seats") };
    std::string error;
    {
        // This daemon is stopped before the file is damaged, so it cannot write the file again
        // afterwards.
        testsupport::DaemonProcess daemon(args);
        ASSERT_TRUE(daemon.start(socket, &error)) << error;
        ASSERT_EQ(testsupport::saveConfiguration(socket, true, "first.example\n"), "OK");
        ASSERT_EQ(testsupport::saveConfiguration(socket, true, "second.example\n"), "OK");
        daemon.stop(SIGTERM);
    }
    // Cut short, as a crash or a full disk might leave it.
    std::filesystem::resize_file(dir.file("state/configuration"), 40);

    testsupport::DaemonProcess daemon(args);
    ASSERT_TRUE(daemon.start(socket, &error)) << error;
    auto status = testsupport::statusValues(socket);
    EXPECT_EQ(status["enabled"], "1");
    EXPECT_EQ(status["filtering"], "1");
    testsupport::ControlClient client(socket);
    std::optional<qvfilter::FilterConfiguration> loaded;
    client.load(&loaded);
    ASSERT_TRUE(loaded);
    // The first save's text shows that the fallback was loaded, since the second save was the one
    // damaged.
    EXPECT_EQ(loaded->domains, "first.example\n");
    daemon.stop(SIGTERM);
    EXPECT_NE(daemon.log().find("came up with the previous configuration"), std::string::npos) << daemon.log();
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("state")))
        kept += entry.path().filename().string().starts_with("configuration.corrupt-") ? 1 : 0;
    // Exactly one damaged copy is kept, under its own name prefix.
    EXPECT_EQ(kept, 1u);
}

} // namespace
