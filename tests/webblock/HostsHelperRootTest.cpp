#include "webblock/HostsHelperClient.h"

#include "HostsTestSupport.h"
#include "support/TestEnvironment.h"
#include "webblock/HostsHelperMain.h"
#include "webblock/HostsHelperProtocol.h"
#include "webblock/MacWebsiteBlocker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using hoststest::readFile;
using hoststest::writeFile;
using webblock::HostsHelperClient;

namespace {

// Started with these variables set, this very test binary becomes the hosts
// helper before any test runs. It then runs the same executable as the test,
// which is the one peer such a helper serves.
const int kHelperChild = [] {
    const QByteArray socket = qgetenv("QV_HOSTS_HELPER_CHILD_SOCKET");
    if (socket.isEmpty())
        return 0;
    static QByteArray hosts = qgetenv("QV_HOSTS_HELPER_CHILD_HOSTS");
    static QByteArray program = "hosts-helper";
    static QByteArray role = "--quorvanel-hosts-helper";
    static QByteArray socketOption = "--socket";
    static QByteArray hostsOption = "--hosts-file";
    static QByteArray socketPath = socket;
    char* argv[] = { program.data(), role.data(), socketOption.data(), socketPath.data(), hostsOption.data(),
        hosts.data(), nullptr };
    std::exit(webblock::runHostsHelper(6, argv));
}();

bool waitForSocket(const QString& path)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QFileInfo(path).exists())
            return true;
        QThread::msleep(20);
    }
    return false;
}

class HostsHelperRootTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the hosts helper runs as root; run this test as root";
        IsolatedHome::SetUp();
        m_socket = home() + QStringLiteral("/run/hosts-helper.sock");
        m_hosts = home() + QStringLiteral("/hosts");
        writeFile(m_hosts, "127.0.0.1 localhost\n");
        ::chmod(QFile::encodeName(m_hosts).constData(), 0644);
        HostsHelperClient::shared().setSocketPath(m_socket);
        HostsHelperClient::shared().setTimeoutMs(10000);
    }

    void TearDown() override
    {
        if (m_helper.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_helper.processId()), SIGCONT);
            m_helper.kill();
            m_helper.waitForFinished(5000);
        }
        webblock::CommandRunner::setRunner({});
        IsolatedHome::TearDown();
    }

    // The helper as a copy of this test binary (accepts us as its peer).
    void startSelfHelper()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HOSTS_HELPER_CHILD_SOCKET"), m_socket);
        env.insert(QStringLiteral("QV_HOSTS_HELPER_CHILD_HOSTS"), m_hosts);
        m_helper.setProcessEnvironment(env);
        m_helper.setProcessChannelMode(QProcess::ForwardedChannels);
        m_helper.start(testsupport::selfExecutable(), {});
        ASSERT_TRUE(m_helper.waitForStarted());
        ASSERT_TRUE(waitForSocket(m_socket)) << "helper did not start listening";
    }

    // The helper as the real application in its helper role.
    void startApplicationHelper()
    {
#ifndef QV_QUORVANEL_EXE
        GTEST_SKIP() << "the application executable is not part of this build";
#else
        m_helper.setProcessChannelMode(QProcess::ForwardedChannels);
        m_helper.start(QStringLiteral(QV_QUORVANEL_EXE),
            { QStringLiteral("--quorvanel-hosts-helper"), QStringLiteral("--socket"), m_socket,
                QStringLiteral("--hosts-file"), m_hosts });
        ASSERT_TRUE(m_helper.waitForStarted());
        ASSERT_TRUE(waitForSocket(m_socket)) << "helper did not start listening";
#endif
    }

    bool send(const QByteArray& text)
    {
        return QCoro::waitFor(HostsHelperClient::shared().send(QString::fromUtf8(text)));
    }

    QProcess m_helper;
    QString m_socket;
    QString m_hosts;
};

TEST_F(HostsHelperRootTest, AppliesTextAtomicallyKeepingMode)
{
    startSelfHelper();
    const QByteArray text = "127.0.0.1\tlocalhost\n::1\tlocalhost\n10.0.0.2\tnas\n";
    EXPECT_TRUE(send(text));
    EXPECT_EQ(readFile(m_hosts), text);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(m_hosts).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Socket reachable by every user; the peer check is what guards it.
    ASSERT_EQ(::stat(QFile::encodeName(m_socket).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    // No temporary file is left next to the hosts file.
    EXPECT_EQ(
        QDir(home()).entryList({ QStringLiteral("hosts*") }, QDir::Files), QStringList { QStringLiteral("hosts") });
}

TEST_F(HostsHelperRootTest, SanityCheckRefusesUnexpectedTexts)
{
    startSelfHelper();
    const QByteArray limitText = "127.0.0.1 localhost\n"
        + QByteArray(static_cast<qsizetype>(webblock::HostsHelperProtocol::kMaximumHostsFileBytes) - 20, '#');
    ASSERT_EQ(limitText.size(), 1'999'999);
    struct Case {
        const char* name;
        QByteArray text;
        bool written;
    };
    const Case cases[] = {
        { "no localhost", "10.0.0.1 nas\n", false },
        { "exactly at the limit", limitText, true },
        { "one byte over the limit", limitText + "#", false },
    };
    for (const Case& c : cases) {
        writeFile(m_hosts, "127.0.0.1 localhost\n");
        EXPECT_EQ(send(c.text), c.written) << c.name;
        EXPECT_EQ(readFile(m_hosts), c.written ? c.text : QByteArray("127.0.0.1 localhost\n")) << c.name;
    }
}

TEST_F(HostsHelperRootTest, ForeignProgramIsRefused)
{
    startSelfHelper();
    // A different executable (python) speaking the protocol correctly.
    const QString script = QStringLiteral("import socket,struct,sys\n"
                                          "s=socket.socket(socket.AF_UNIX)\n"
                                          "s.connect(sys.argv[1])\n"
                                          "t=b'127.0.0.1 localhost\\n6.6.6.6 evil\\n'\n"
                                          "try:\n"
                                          "  s.sendall(struct.pack('>I',len(t))+t)\n"
                                          "  print(len(s.recv(100)))\n"
                                          "except OSError:\n"
                                          "  print(0)\n");
    QByteArray output;
    const int code = testsupport::runProcess(
        QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, m_socket }, 30000, &output);
    ASSERT_EQ(code, 0) << output.constData();
    EXPECT_EQ(output.trimmed(), QByteArray("0")) << "the foreign peer got a reply";
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n"));
}

TEST_F(HostsHelperRootTest, ApplicationHelperRefusesOtherExecutables)
{
    startApplicationHelper();
    if (IsSkipped())
        return;
    // This test binary is not the application, so the real helper turns it away.
    EXPECT_FALSE(send("127.0.0.1 localhost\n6.6.6.6 evil\n"));
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n"));
    EXPECT_EQ(m_helper.state(), QProcess::Running);
}

TEST_F(HostsHelperRootTest, HelperDyingMidCallAnswersFalseOnce)
{
    startSelfHelper();
    const pid_t pid = static_cast<pid_t>(m_helper.processId());
    // Frozen, the helper takes the connection into its backlog but never answers.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int completions = 0;
    bool result = true;
    auto call = [&]() -> QCoro::Task<> {
        result = co_await HostsHelperClient::shared().send(QStringLiteral("127.0.0.1 localhost\n"));
        ++completions;
    };
    QTimer::singleShot(300, [pid] { ::kill(pid, SIGKILL); });
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor(call());
    EXPECT_FALSE(result);
    EXPECT_LT(elapsed.elapsed(), 9000) << "the death, not the time-out, should end the call";
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(completions, 1);
}

TEST_F(HostsHelperRootTest, HungHelperTimesOutOnce)
{
    startSelfHelper();
    const pid_t pid = static_cast<pid_t>(m_helper.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    HostsHelperClient::shared().setTimeoutMs(400);
    int completions = 0;
    bool result = true;
    auto call = [&]() -> QCoro::Task<> {
        result = co_await HostsHelperClient::shared().send(QStringLiteral("127.0.0.1 localhost\n"));
        ++completions;
    };
    QCoro::waitFor(call());
    EXPECT_FALSE(result);
    // The helper wakes up and answers late; nobody is waiting any more.
    ::kill(pid, SIGCONT);
    QDeadlineTimer settle(500);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(completions, 1);
}

TEST_F(HostsHelperRootTest, LegacyCleanUpThroughTheHelper)
{
    startSelfHelper();
    hoststest::FakeSystem system;
    system.serviceState = QStringLiteral("enabled");
    webblock::CommandRunner::setRunner(system.runner());
    auto& blocker = webblock::MacWebsiteBlocker::shared();
    blocker.setHostsPath(m_hosts);
    writeFile(m_hosts,
        "127.0.0.1 localhost\n\n# Quorvanel-start \xe2\x80\x94 managed, do not edit\n127.0.0.1\tx.com\n::1\tx.com\n"
        "# Quorvanel-end\n\nmine 1.2.3.4\n");
    EXPECT_TRUE(QCoro::waitFor(blocker.removeLegacyBlocks(false)));
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n\n\nmine 1.2.3.4\n"));
    EXPECT_TRUE(system.pkexecCalls.empty()) << "the helper needs no prompt";
}

} // namespace
