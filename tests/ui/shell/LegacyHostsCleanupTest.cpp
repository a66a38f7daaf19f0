// The hosts file is a temporary file; the hosts helper's socket leads
// nowhere, so the silent removal fails as it does before the helper is
// installed. The password path runs the real program as the helper through
// a stand-in for pkexec (no polkit prompt can show here).
#include "ui/shell/LegacyHostsCleanup.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "webblock/HostsHelperClient.h"
#include "webblock/HostsTestSupport.h"
#include "webblock/MacWebsiteBlocker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using hoststest::readFile;
using hoststest::writeFile;
using webblock::MacWebsiteBlocker;

namespace {

// The old block as it stands in a hosts file: an IPv4 and an IPv6 line between the two fences.
// Both constants end in a newline, so they can be joined and the file compared byte for byte.
const QByteArray kBlock = MacWebsiteBlocker::fenceStart().toUtf8() + "\n127.0.0.1\tbad.example\n::1\tbad.example\n"
    + MacWebsiteBlocker::fenceEnd().toUtf8() + "\n";
const QByteArray kUserLines = "127.0.0.1\tlocalhost\n10.0.0.2\tnas\n";

class LegacyHostsCleanupTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        m_hosts = home() + QStringLiteral("/hosts");
        QDir().mkpath(home() + QStringLiteral("/tmp"));
        // On Unix Qt takes its temporary directory from TMPDIR, so such files land in the isolated
        // home. The directory has to exist before anything is written there, hence the mkpath
        // first.
        qputenv("TMPDIR", QFile::encodeName(home() + QStringLiteral("/tmp")));
        MacWebsiteBlocker::shared().setHostsPath(m_hosts);
        webblock::HostsHelperClient::shared().setSocketPath(home() + QStringLiteral("/no-helper.sock"));
        // The runner comes from this fixture's m_system, so TearDown takes it out again before
        // that member is destroyed.
        webblock::CommandRunner::setRunner(m_system.runner());
    }
    void TearDown() override
    {
        webblock::CommandRunner::setRunner({});
        qunsetenv("TMPDIR");
        IsolatedHome::TearDown();
    }
    static bool prompted() { return platform::UserDefaults::standard().boolForKey(LegacyHostsCleanup::kPromptedKey); }
    // waitFor runs an event loop until the coroutine ends, which lets the tests use the answer as
    // a plain bool.
    static bool shouldOffer() { return QCoro::waitFor(LegacyHostsCleanup::shouldOffer()); }

    hoststest::FakeSystem m_system;
    QString m_hosts;
};

TEST_F(LegacyHostsCleanupTest, NothingIsOfferedWithoutTheOldBlock)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> hosts;
    };
    const Case cases[] = { { "clean file", kUserLines }, { "no file", std::nullopt } };
    for (const Case& c : cases) {
        // Each case starts without a file, so the "no file" case does not find the one written for
        // the case before it.
        QFile::remove(m_hosts);
        if (c.hosts)
            writeFile(m_hosts, *c.hosts);
        EXPECT_FALSE(shouldOffer()) << c.name;
        EXPECT_FALSE(prompted()) << c.name << ": the key is only written once the user answered";
    }
    EXPECT_TRUE(m_system.pkexecCalls.empty()) << "no password prompt for an offer";
}

TEST_F(LegacyHostsCleanupTest, OldBlockThatStaysAfterTheSilentTryIsOfferedUntilAnswered)
{
    writeFile(m_hosts, kUserLines + kBlock);
    EXPECT_TRUE(shouldOffer());
    EXPECT_TRUE(m_system.pkexecCalls.empty()) << "the silent try never prompts";
    EXPECT_EQ(readFile(m_hosts), kUserLines + kBlock);

    LegacyHostsCleanup sheet;
    QSignalSpy dismissed(&sheet, &LegacyHostsCleanup::dismissed);
    sheet.notNow();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(prompted());
    // The block is still in the file, so the answer turns from true to false through the stored
    // key alone.
    EXPECT_FALSE(shouldOffer()) << "after Not now the offer never comes back";
    EXPECT_EQ(readFile(m_hosts), kUserLines + kBlock) << "Not now leaves the lines in place";
}

TEST_F(LegacyHostsCleanupTest, CancelledPasswordKeepsTheSheetWithTheReasonFakePkexec)
{
    writeFile(m_hosts, kUserLines + kBlock);
    m_system.pkexecExitCode = 126; // the user dismissed the prompt
    LegacyHostsCleanup sheet;
    QSignalSpy dismissed(&sheet, &LegacyHostsCleanup::dismissed);
    QSignalSpy working(&sheet, &LegacyHostsCleanup::workingChanged);
    EXPECT_FALSE(QCoro::waitFor(sheet.removeOldEntriesTask()));
    // One signal when the work starts and one when it ends, also on the failing path; a missing
    // second one would leave the button unusable.
    EXPECT_EQ(working.count(), 2) << "Removing… while it ran, usable again after";
    EXPECT_FALSE(sheet.working());
    EXPECT_EQ(sheet.removeButtonText(), QStringLiteral("Remove the old entries"));
    EXPECT_FALSE(sheet.errorText().isEmpty());
    EXPECT_EQ(dismissed.count(), 0);
    // A cancelled prompt is not an answer: the key stays unset, so the offer is not used up, and
    // the sheet stays open for another try.
    EXPECT_FALSE(prompted());
}

TEST_F(LegacyHostsCleanupTest, PasswordPathRemovesOnlyOurBlockAndClosesFakePkexec)
{
#ifndef QV_QUORVANEL_EXE
    GTEST_SKIP() << "the application executable is not part of this build";
#endif
    writeFile(m_hosts, kUserLines + kBlock);
    LegacyHostsCleanup sheet;
    QSignalSpy dismissed(&sheet, &LegacyHostsCleanup::dismissed);
    EXPECT_TRUE(QCoro::waitFor(sheet.removeOldEntriesTask()));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(prompted());
    // Looks for the fence and for one of the user's lines instead of comparing the whole file, so
    // a difference in blank lines would not fail the test.
    EXPECT_FALSE(readFile(m_hosts).contains(MacWebsiteBlocker::fenceStart().toUtf8()));
    EXPECT_TRUE(readFile(m_hosts).contains("10.0.0.2\tnas"));
}

} // namespace
