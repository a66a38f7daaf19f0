#include "webblock/HostsFileWriter.h"

#include "HostsTestSupport.h"
#include "support/TestEnvironment.h"
#include "webblock/HostsHelperService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using hoststest::readFile;
using hoststest::writeFile;
using webblock::HostsFileWriter;
using webblock::HostsHelperService;

namespace {

class HostsFileWriterTest : public testsupport::IsolatedHome { };

TEST(HostsFileWriterSanityTest, Cases)
{
    const QByteArray atLimit = "localhost" + QByteArray(1'999'990, ' ');
    struct Case {
        const char* name;
        QByteArray text;
        bool passes;
    };
    const Case cases[] = {
        { "plain hosts file", "127.0.0.1 localhost\n", true },
        { "localhost anywhere", "::1 ip6-localhost\n", true },
        { "empty", "", false },
        { "no localhost", "10.0.0.1 nas\n", false },
        { "not UTF-8", "127.0.0.1 localhost\n\xff\n", false },
        { "exactly 1,999,999 bytes", atLimit, true },
        { "2,000,000 bytes", atLimit + " ", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostsFileWriter::passesSanityCheck(c.text), c.passes) << c.name;
}

TEST_F(HostsFileWriterTest, ReplacesWholeFileKeepingItsMode)
{
    const QString path = home() + QStringLiteral("/hosts");
    writeFile(path, "old\n");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_FALSE(HostsFileWriter::writeAtomically(path, "new\n").has_value());
    EXPECT_EQ(readFile(path), QByteArray("new\n"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets the usual hosts mode.
    const QString fresh = home() + QStringLiteral("/fresh");
    EXPECT_FALSE(HostsFileWriter::writeAtomically(fresh, "x\n").has_value());
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Through a link, the file it names is replaced and the link stays.
    const QString link = home() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(HostsFileWriter::writeAtomically(link, "via link\n").has_value());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(path), QByteArray("via link\n"));

    // A failure reports why and leaves nothing behind.
    const auto error = HostsFileWriter::writeAtomically(home() + QStringLiteral("/missing/hosts"), "x\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(QDir(home()).entryList({ QStringLiteral("*quorvanel-*") }, QDir::Files), QStringList());
}

TEST_F(HostsFileWriterTest, RemovesTheBlockOrWritesNothing)
{
    const QByteArray block = "# Quorvanel-start \xe2\x80\x94 managed, do not edit\n127.0.0.1\tx.com\n# Quorvanel-end";
    const QByteArray big = "127.0.0.1 localhost\n" + QByteArray(2'000'000, '#') + "\n" + block + "\n";
    struct Case {
        const char* name;
        QByteArray before;
        bool ok;
        bool written;
        QByteArray after; // empty: unchanged
        QString message;
    };
    const QString path = home() + QStringLiteral("/hosts");
    const Case cases[] = {
        { "block between the user's lines", "\n127.0.0.1 localhost  \n" + block + "\n10.0.0.5 printer \n\n\n", true,
            true, "\n127.0.0.1 localhost  \n10.0.0.5 printer \n\n\n", {} },
        { "block last, without a line break", "127.0.0.1 localhost\n\n" + block, true, true, "127.0.0.1 localhost\n\n",
            {} },
        { "no block", "127.0.0.1 localhost\n\n\n", true, false, {}, {} },
        { "unterminated block", "127.0.0.1 localhost\n# Quorvanel-start \xe2\x80\x94 managed, do not edit\nx\n", true,
            false, {}, {} },
        { "nothing of a hosts file left", "10.0.0.1 nas\n" + block + "\n", false, false, {},
            HostsFileWriter::refusalMessage() },
        { "not UTF-8", "127.0.0.1 localhost\n\xff\n" + block + "\n", false, false, {},
            HostsFileWriter::unreadableMessage(path) },
        { "too large", big, false, false, {}, HostsFileWriter::refusalMessage() },
    };
    for (const Case& c : cases) {
        writeFile(path, c.before);
        ::chmod(QFile::encodeName(path).constData(), 0604);
        struct stat before { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        const HostsFileWriter::Outcome outcome = HostsFileWriter::removeManagedBlock(path);
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(outcome.written, c.written) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(readFile(path), c.after.isEmpty() ? c.before : c.after) << c.name;
        struct stat after { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0604u) << c.name;
        // Writing nothing means the very same file is still there.
        if (!c.written) {
            EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        }
    }
    EXPECT_EQ(QDir(home()).entryList({ QStringLiteral("*quorvanel-*") }, QDir::Files), QStringList());

    // A linked hosts file stays a link; the file it names loses the block.
    QDir(home()).mkdir(QStringLiteral("kept"));
    const QString real = home() + QStringLiteral("/kept/hosts");
    writeFile(real, "127.0.0.1 localhost\n" + block + "\n");
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(real, path));
    EXPECT_TRUE(HostsFileWriter::removeManagedBlock(path).written);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readFile(real), QByteArray("127.0.0.1 localhost\n"));

    EXPECT_EQ(HostsFileWriter::removeManagedBlock(home() + QStringLiteral("/missing")).message,
        HostsFileWriter::unreadableMessage(home() + QStringLiteral("/missing")));
}

TEST(HostsHelperServiceTest, UnitPointsAtTheGivenExecutable)
{
    const auto plain = HostsHelperService::unitText(QStringLiteral("/opt/quorvanel/bin/quorvanel"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(
        plain->contains(QStringLiteral("\nExecStart=\"/opt/quorvanel/bin/quorvanel\" --quorvanel-hosts-helper\n")));
    EXPECT_EQ(plain->count(QStringLiteral("ExecStart=")), 1);
    EXPECT_TRUE(plain->contains(QStringLiteral("WantedBy=multi-user.target")));

    // Characters systemd would expand or end the word on are escaped.
    const auto odd = HostsHelperService::unitText(QStringLiteral("/opt/my apps/50%/$HOME/\"q\"/quorvanel"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_TRUE(odd->contains(QStringLiteral("ExecStart=\"/opt/my apps/50%%/$$HOME/\\\"q\\\"/quorvanel\" ")));

    EXPECT_FALSE(HostsHelperService::unitText(QStringLiteral("relative/quorvanel")).has_value());
    EXPECT_FALSE(HostsHelperService::unitText(QStringLiteral("/opt/x\nExecStartPre=/bin/evil")).has_value());
}

TEST_F(HostsFileWriterTest, HelperIsNotInstalledToRunAFileOthersCanChange)
{
    // The rule itself is platform::InstallLocation::isSafeForRoot's (tested
    // with the platform); the helper's installation must apply it before it
    // writes a unit or talks to systemd.
    const QString program = home() + QStringLiteral("/quorvanel");
    writeFile(program, "#!/bin/sh\n");
    ::chmod(QFile::encodeName(program).constData(), 0755);
    ::chmod(QFile::encodeName(home()).constData(), 0777);
    const QString units = home() + QStringLiteral("/units");
    QString error;
    EXPECT_FALSE(HostsHelperService::install(program, units, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Refusing to run "))) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(units));
}

} // namespace
