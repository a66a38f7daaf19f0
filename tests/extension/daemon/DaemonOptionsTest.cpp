/*
 * Checks how the daemon reads its command line and how it finds the user at the console, calling
 * the static functions of both classes directly. Results come back as optionals, so a refusal is
 * an empty value, and parse also explains itself through the error string. No test depends on
 * another; only the seat file test writes to disk, in its own temporary directory.
 */
#include "DaemonOptions.h"
#include "ConsoleUser.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qvfilter;

TEST(DaemonOptions, ParsesEveryOption)
{
    std::string error;
    bool help = false;
    const auto options
        = DaemonOptions::parse({ "--queue-num", "12", "--state-dir", "/tmp/s", "--socket", "/tmp/s/c.sock",
                                   "--domain-file", "/tmp/d.txt", "--user", "alice", "--allow-uid", "1001",
                                   "--allow-uid", "1002", "--seats-dir", "/tmp/seats", "--no-rules", "--verbose" },
            &error, &help);
    // Stops here on failure, since the checks below dereference the optional.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->queueNumber, 12);
    EXPECT_EQ(options->stateDirectory, "/tmp/s");
    EXPECT_EQ(options->socketPath, "/tmp/s/c.sock");
    EXPECT_EQ(options->domainFile, "/tmp/d.txt");
    EXPECT_EQ(options->user, "alice");
    // A repeated --allow-uid adds to the list in the order given; it does not replace the earlier
    // value.
    EXPECT_EQ(options->allowedUids, (std::vector<uid_t> { 1001, 1002 }));
    EXPECT_EQ(options->seatsDirectory, "/tmp/seats");
    EXPECT_FALSE(options->installRules);
    EXPECT_TRUE(options->verbose);
}

TEST(DaemonOptions, RejectsBadInput)
{
    // 70000 is past 65535, the largest 16-bit number; the second case ends where a value is due.
    const std::vector<std::vector<std::string>> bad = {
        { "--queue-num", "70000" },
        { "--queue-num" },
        { "--queue-num", "x" },
        { "--allow-uid", "bob" },
        { "--socket", "relative.sock" },
        { "--domain-file", "rel/d.txt" },
        { "--frobnicate" },
    };
    for (const auto& args : bad) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check below.
        std::string error;
        bool help = false;
        EXPECT_FALSE(DaemonOptions::parse(args, &error, &help)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(ConsoleUser, SeatFile)
{
    EXPECT_EQ(
        ConsoleUser::parseSeatFile("# This is private data.\nIS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=1000\nUIDS=1000\n"),
        1000u);
    // A missing, empty or partly numeric uid must give no user at all, not 0 (root) or the leading
    // 10.
    EXPECT_FALSE(ConsoleUser::parseSeatFile("IS_SEAT0=1\nCAN_GRAPHICAL=1\n"));
    EXPECT_FALSE(ConsoleUser::parseSeatFile("ACTIVE_UID=\n"));
    EXPECT_FALSE(ConsoleUser::parseSeatFile("ACTIVE_UID=10x\n"));

    testsupport::TempDirectory dir;
    dir.write("seat0", "ACTIVE_UID=1234\n");
    // The file belongs to whoever runs the test, so the expected result depends on the uid.
    if (::getuid() == 0)
        EXPECT_EQ(ConsoleUser::activeSeatUser(dir.path()), 1234u);
    else
        EXPECT_FALSE(ConsoleUser::activeSeatUser(dir.path())) << "only a root-owned seat file counts";
    EXPECT_FALSE(ConsoleUser::activeSeatUser(dir.path() + "/missing"));
}

TEST(ConsoleUser, LookupAndDomainFile)
{
    const auto root = ConsoleUser::lookup("0");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(ConsoleUser::lookup("root")->uid, 0u);
    EXPECT_FALSE(ConsoleUser::lookup("no-such-user-qv"));
    EXPECT_EQ(ConsoleUser::defaultDomainFile("/home/a"),
        "/home/a/.local/share/quorvanel/group.com.quorvanel.shared/contentFilterDomains.txt");
}
