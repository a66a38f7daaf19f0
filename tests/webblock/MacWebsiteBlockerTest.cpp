#include "webblock/MacWebsiteBlocker.h"

#include "HostsTestSupport.h"
#include "support/TestEnvironment.h"
#include "webblock/HostsHelperClient.h"
#include "webblock/ManagedHostsBlock.h"

#include <QDir>
#include <QFileInfo>

#include <QCoroTask>

using hoststest::readFile;
using hoststest::writeFile;
using webblock::MacWebsiteBlocker;

namespace {

const QByteArray kStart = "# Quorvanel-start \xe2\x80\x94 managed, do not edit";
const QByteArray kEnd = "# Quorvanel-end";
const QByteArray kBlock = kStart + "\n127.0.0.1\tbad.example\n::1\tbad.example\n" + kEnd;

class MacWebsiteBlockerTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        m_hosts = home() + QStringLiteral("/hosts");
        MacWebsiteBlocker::shared().setHostsPath(m_hosts);
        // No helper listens here: every helper call fails unless a test says otherwise.
        webblock::HostsHelperClient::shared().setSocketPath(home() + QStringLiteral("/no-helper.sock"));
        webblock::HostsHelperClient::shared().setTimeoutMs(5000);
        webblock::CommandRunner::setRunner(m_system.runner());
    }

    void TearDown() override
    {
        webblock::CommandRunner::setRunner({});
        IsolatedHome::TearDown();
    }

    bool removeLegacy(bool interactive)
    {
        return QCoro::waitFor(MacWebsiteBlocker::shared().removeLegacyBlocks(interactive));
    }

    hoststest::FakeSystem m_system;
    QString m_hosts;
};

TEST(MacWebsiteBlockerStripTest, RemovesOnlyTheFirstCompleteBlock)
{
    const QString start = MacWebsiteBlocker::fenceStart();
    const QString end = MacWebsiteBlocker::fenceEnd();
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    const QString block = start + QStringLiteral("\n127.0.0.1\tx.com\n::1\tx.com\n") + end;
    const Case cases[] = {
        { "no block", QStringLiteral("127.0.0.1 localhost\n"), QStringLiteral("127.0.0.1 localhost\n") },
        { "block between lines", QStringLiteral("127.0.0.1 localhost\n\n") + block + QStringLiteral("\n10.0.0.1 nas\n"),
            QStringLiteral("127.0.0.1 localhost\n\n10.0.0.1 nas\n") },
        { "unterminated block is left alone", QStringLiteral("a localhost\n") + start + QStringLiteral("\n1.2.3.4 y\n"),
            QStringLiteral("a localhost\n") + start + QStringLiteral("\n1.2.3.4 y\n") },
        { "second block stays", block + u'\n' + block + QStringLiteral("\nz"), block + QStringLiteral("\nz") },
        { "fence lines matched by prefix", start + QStringLiteral(" (v1)\nx\n") + end + QStringLiteral(" old\nkeep"),
            QStringLiteral("keep") },
        { "end fence before start does not count", end + u'\n' + start + QStringLiteral("\nx"),
            end + u'\n' + start + QStringLiteral("\nx") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacWebsiteBlocker::stripManagedBlock(c.input), c.expected) << c.name;
}

TEST_F(MacWebsiteBlockerTest, FileWithoutBlockIsCleanWithoutHelperOrPrompt)
{
    writeFile(m_hosts, "127.0.0.1 localhost\n");
    EXPECT_TRUE(removeLegacy(true));
    EXPECT_TRUE(m_system.pkexecCalls.empty());
    EXPECT_FALSE(MacWebsiteBlocker::shared().isActive());

    // A missing file has no block either.
    QFile::remove(m_hosts);
    EXPECT_TRUE(removeLegacy(true));
    EXPECT_TRUE(m_system.pkexecCalls.empty());
}

TEST_F(MacWebsiteBlockerTest, HelperUnavailableAndNoPromptAllowed)
{
    const QByteArray original = "127.0.0.1 localhost\n" + kBlock + "\n";
    writeFile(m_hosts, original);
    EXPECT_FALSE(removeLegacy(false));
    EXPECT_EQ(MacWebsiteBlocker::shared().lastErrorText(), QStringLiteral("Hosts helper is not approved yet."));
    // Not allowed to prompt: neither the registration nor the fallback ran.
    EXPECT_TRUE(m_system.pkexecCalls.empty());
    EXPECT_EQ(readFile(m_hosts), original);
}

TEST_F(MacWebsiteBlockerTest, AdministratorFallbackKeepsEveryByteOutsideTheBlock)
{
    writeFile(m_hosts, "\n\n127.0.0.1\tlocalhost\n::1\tlocalhost\n\n" + kBlock + "\n192.168.1.5\tprinter\n\n\n");
    EXPECT_TRUE(removeLegacy(true));
    EXPECT_EQ(readFile(m_hosts), QByteArray("\n\n127.0.0.1\tlocalhost\n::1\tlocalhost\n\n192.168.1.5\tprinter\n\n\n"));
    EXPECT_FALSE(MacWebsiteBlocker::shared().lastError().has_value());
    EXPECT_EQ(MacWebsiteBlocker::shared().lastAppliedDomains(), 0);
    // The registration was tried first, then the fallback removed the block
    // as root; what pkexec runs is named by an absolute path and is handed
    // no text of ours.
    ASSERT_EQ(m_system.pkexecCalls.size(), 2u);
    EXPECT_TRUE(m_system.pkexecCalls[0].contains(QStringLiteral("--register-service")));
    EXPECT_TRUE(m_system.pkexecCalls[1].contains(QStringLiteral("--install-hosts-file")));
    for (const QStringList& call : m_system.pkexecCalls)
        EXPECT_TRUE(QDir::isAbsolutePath(call.first())) << qPrintable(call.first());
    EXPECT_EQ(m_system.pkexecCalls[1].mid(1),
        QStringList({ QStringLiteral("--quorvanel-hosts-helper"), QStringLiteral("--install-hosts-file"),
            QStringLiteral("--hosts-file"), m_hosts }));
}

TEST_F(MacWebsiteBlockerTest, UnterminatedAndDoubleBlocksAreNotReportedClean)
{
    // Unterminated: there is no block to remove, so nothing is written, and
    // the fence is still there afterwards.
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kStart + "\n1.2.3.4 x\n\n");
    EXPECT_FALSE(removeLegacy(true));
    EXPECT_FALSE(MacWebsiteBlocker::shared().lastError().has_value());
    EXPECT_EQ(readFile(m_hosts), "127.0.0.1 localhost\n" + kStart + "\n1.2.3.4 x\n\n");

    // Two blocks: one call removes the first, the second call the other.
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kBlock + "\nmid\n" + kBlock + "\n");
    EXPECT_FALSE(removeLegacy(true));
    EXPECT_FALSE(MacWebsiteBlocker::shared().lastError().has_value());
    EXPECT_EQ(readFile(m_hosts), "127.0.0.1 localhost\nmid\n" + kBlock + "\n");
    EXPECT_TRUE(removeLegacy(true));
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\nmid\n"));
}

TEST(ManagedHostsBlockTest, BlockForDomainsHasBothAddressesInGivenOrder)
{
    const QStringList domains { QStringLiteral("b.example"), QStringLiteral("A.example") };
    EXPECT_EQ(webblock::ManagedHostsBlock::hostsText(QStringLiteral("\n127.0.0.1 localhost\n\n"), domains),
        QString::fromUtf8("127.0.0.1 localhost\n" + kStart
            + "\n127.0.0.1\tb.example\n::1\tb.example\n127.0.0.1\tA.example\n::1\tA.example\n" + kEnd + "\n\n"));
}

TEST_F(MacWebsiteBlockerTest, AddingDomainsIsRefusedWithoutTouchingTheFile)
{
    // Root only ever removes the block; no list of names reaches it.
    writeFile(m_hosts, "127.0.0.1 localhost\n");
    EXPECT_FALSE(
        QCoro::waitFor(MacWebsiteBlocker::shared().applyDomains({ QStringLiteral("b.example") }, true, std::nullopt)));
    EXPECT_EQ(MacWebsiteBlocker::shared().lastErrorText(), MacWebsiteBlocker::domainsRefusedMessage());
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n"));
    EXPECT_TRUE(m_system.pkexecCalls.empty());
}

TEST_F(MacWebsiteBlockerTest, PromptOutcomesFakePkexec)
{
    struct Case {
        const char* name;
        bool starts;
        int exitCode;
        QString error;
    };
    const Case cases[] = {
        { "dismissed", true, 126,
            QString::fromUtf8("Admin password was cancelled \xe2\x80\x94 website blocking didn't change.") },
        { "not authorised", true, 127,
            QStringLiteral("Admin password incorrect. If your account is a standard user, you need an "
                           "administrator's name and password.") },
        { "other failure", true, 3, QStringLiteral("Unknown administrator prompt error") },
        // A prompt that never ran installed nothing and must not count as done.
        { "pkexec missing", false, 0, QStringLiteral("execve: No such file or directory") },
    };
    const QByteArray original = "127.0.0.1 localhost\n" + kBlock + "\n";
    for (const Case& c : cases) {
        writeFile(m_hosts, original);
        m_system.pkexecStarts = c.starts;
        m_system.pkexecExitCode = c.exitCode;
        EXPECT_FALSE(removeLegacy(true)) << c.name;
        EXPECT_EQ(MacWebsiteBlocker::shared().lastErrorText(), c.error) << c.name;
        EXPECT_EQ(readFile(m_hosts), original) << c.name;
    }
}

TEST_F(MacWebsiteBlockerTest, FallbackNeverInstallsTextTheHelperWouldRefuse)
{
    // Without "localhost" the helper refuses; the prompt must not step in.
    const QByteArray original = "10.0.0.1 nas\n" + kBlock + "\n";
    writeFile(m_hosts, original);
    EXPECT_FALSE(removeLegacy(true));
    EXPECT_EQ(
        MacWebsiteBlocker::shared().lastErrorText(), QStringLiteral("Refusing to write an unexpected hosts file"));
    for (const QStringList& call : m_system.pkexecCalls)
        EXPECT_FALSE(call.contains(QStringLiteral("--install-hosts-file")));
    EXPECT_EQ(readFile(m_hosts), original);
}

TEST_F(MacWebsiteBlockerTest, UnreadableHostsFile)
{
    // Not UTF-8: removing counts it as having no block, writing refuses it.
    writeFile(m_hosts, "127.0.0.1 localhost\n\xff\xfe\n" + kBlock);
    EXPECT_TRUE(removeLegacy(true));
    EXPECT_FALSE(QCoro::waitFor(MacWebsiteBlocker::shared().applyDomains({}, true, std::nullopt)));
    EXPECT_EQ(MacWebsiteBlocker::shared().lastErrorText(), QStringLiteral("Could not read /etc/hosts"));
    EXPECT_TRUE(m_system.pkexecCalls.empty());
}

TEST_F(MacWebsiteBlockerTest, RewrittenFileThatCannotBeReadBackIsNotClean)
{
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kBlock + "\n");
    // After the install, something leaves bytes that are not text.
    auto system = m_system.runner();
    webblock::CommandRunner::setRunner(
        [this, system](QString program, QStringList arguments) -> QCoro::Task<webblock::CommandRunner::Result> {
            auto result = co_await system(program, arguments);
            if (arguments.contains(QStringLiteral("--install-hosts-file")))
                writeFile(m_hosts, "\xff\xfe");
            co_return result;
        });
    EXPECT_FALSE(removeLegacy(true));
    EXPECT_EQ(MacWebsiteBlocker::shared().lastErrorText(), QStringLiteral("Could not read /etc/hosts"));
}

} // namespace
