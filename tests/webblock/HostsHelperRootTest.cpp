#include "webblock/HostsHelperClient.h"

#include "HostsTestSupport.h"
#include "support/TestEnvironment.h"
#include "webblock/HostsHelperMain.h"
#include "webblock/HostsHelperPeer.h"
#include "webblock/HostsHelperProtocol.h"
#include "webblock/MacWebsiteBlocker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using hoststest::readFile;
using hoststest::writeFile;
using webblock::HostsHelperClient;

namespace {

// Started with these variables set, this very test binary becomes the hosts
// helper before any test runs. It then runs the same executable as the test,
// which is the one program such a helper serves.
const int kHelperChild = [] {
    const QByteArray socket = qgetenv("QV_HOSTS_HELPER_CHILD_SOCKET");
    if (socket.isEmpty())
        return 0;
    // logind has no seat here; the test names the console user itself.
    bool known = false;
    const uint consoleUid = qEnvironmentVariableIntValue("QV_HOSTS_HELPER_CHILD_CONSOLE_UID", &known);
    if (known)
        webblock::HostsHelperPeer::setConsoleUserSource([consoleUid] { return std::optional<uid_t>(consoleUid); });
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

// A raw peer: this test binary again (so the executable check passes), as
// the uid the test names, sending the given bytes. Prints what came back.
const int kPeerChild = [] {
    const QByteArray socketPath = qgetenv("QV_HOSTS_PEER_CHILD_SOCKET");
    if (socketPath.isEmpty())
        return 0;
    const uid_t uid = static_cast<uid_t>(qEnvironmentVariableIntValue("QV_HOSTS_PEER_CHILD_UID"));
    // A long text is asked for by size: the environment cannot carry it.
    const QByteArray payload = QByteArray::fromHex(qgetenv("QV_HOSTS_PEER_CHILD_PAYLOAD"))
        + QByteArray(qEnvironmentVariableIntValue("QV_HOSTS_PEER_CHILD_PADDING"), 'x');
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
        std::_Exit(3);
    // The helper hangs up after one byte; a long text then meets a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::_Exit(4);
    const timeval wait { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    (void)!::write(fd, payload.constData(), static_cast<size_t>(payload.size()));
    char reply[256];
    const ssize_t n = ::read(fd, reply, sizeof reply);
    std::printf("%s", n >= 5 ? (reply[0] == 1 ? "ok" : "refused") : "no reply");
    std::fflush(stdout);
    std::_Exit(0);
}();

const QByteArray kBlock = "# Quorvanel-start \xe2\x80\x94 managed, do not edit\n127.0.0.1\tx.com\n::1\tx.com\n"
                          "# Quorvanel-end\n";

qint64 peakMemoryKiB(qint64 pid)
{
    const QList<QByteArray> lines = hoststest::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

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
        // Peers of other users must reach the socket for the helper, not the
        // folder's mode, to be what turns them away.
        ::chmod(QFile::encodeName(home()).constData(), 0755);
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
    void startSelfHelper(std::optional<uid_t> consoleUser = std::nullopt)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HOSTS_HELPER_CHILD_SOCKET"), m_socket);
        env.insert(QStringLiteral("QV_HOSTS_HELPER_CHILD_HOSTS"), m_hosts);
        if (consoleUser)
            env.insert(QStringLiteral("QV_HOSTS_HELPER_CHILD_CONSOLE_UID"), QString::number(*consoleUser));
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

    bool send() { return QCoro::waitFor(HostsHelperClient::shared().send()); }

    // Runs a raw peer (see kPeerChild); returns what it printed.
    QByteArray runPeer(uid_t uid, const QByteArray& payload, const QString& preload = {}, int padding = 0)
    {
        QProcess peer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HOSTS_PEER_CHILD_SOCKET"), m_socket);
        env.insert(QStringLiteral("QV_HOSTS_PEER_CHILD_UID"), QString::number(uid));
        env.insert(QStringLiteral("QV_HOSTS_PEER_CHILD_PAYLOAD"), QString::fromLatin1(payload.toHex()));
        env.insert(QStringLiteral("QV_HOSTS_PEER_CHILD_PADDING"), QString::number(padding));
        if (!preload.isEmpty())
            env.insert(QStringLiteral("LD_PRELOAD"), preload);
        peer.setProcessEnvironment(env);
        peer.start(testsupport::selfExecutable(), {});
        if (!peer.waitForFinished(20000) || peer.exitCode() != 0)
            return "peer failed: " + QByteArray::number(peer.exitCode());
        return peer.readAllStandardOutput();
    }

    QProcess m_helper;
    QString m_socket;
    QString m_hosts;
};

TEST_F(HostsHelperRootTest, RemovesTheBlockItReadsItself)
{
    startSelfHelper();
    // With a block: it goes, every other line stays, mode and place kept.
    writeFile(m_hosts, "127.0.0.1\tlocalhost\n" + kBlock + "10.0.0.2\tnas\n");
    EXPECT_TRUE(send());
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1\tlocalhost\n10.0.0.2\tnas\n"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(m_hosts).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Socket reachable by every user; the peer check is what guards it.
    ASSERT_EQ(::stat(QFile::encodeName(m_socket).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    EXPECT_EQ(
        QDir(home()).entryList({ QStringLiteral("hosts*") }, QDir::Files), QStringList { QStringLiteral("hosts") });

    // Without a block: ok, and the file is not even rewritten.
    writeFile(m_hosts, "127.0.0.1 localhost\n\n\n");
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(m_hosts).constData(), &before), 0);
    EXPECT_TRUE(send());
    ASSERT_EQ(::stat(QFile::encodeName(m_hosts).constData(), &info), 0);
    EXPECT_EQ(info.st_ino, before.st_ino);
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n\n\n"));

    // A result that no longer looks like a hosts file is refused.
    writeFile(m_hosts, "10.0.0.1 nas\n" + kBlock);
    EXPECT_FALSE(send());
    EXPECT_EQ(readFile(m_hosts), "10.0.0.1 nas\n" + kBlock);
}

TEST_F(HostsHelperRootTest, PeersAreCheckedByUserThenExecutable)
{
    const uid_t console = 1000;
    const uid_t foreign = 65534;
    startSelfHelper(console);
    const QByteArray request
        = webblock::HostsHelperProtocol::encodeRequest(webblock::HostsHelperProtocol::Operation::RemoveManagedBlock);
    const QByteArray withBlock = "127.0.0.1 localhost\n" + kBlock;
    struct Case {
        const char* name;
        uid_t uid;
        QByteArray reply;
    };
    const Case cases[] = {
        { "root", 0, "ok" },
        { "the console user", console, "ok" },
        { "another user running our executable", foreign, "no reply" },
    };
    for (const Case& c : cases) {
        writeFile(m_hosts, withBlock);
        EXPECT_EQ(runPeer(c.uid, request), c.reply) << c.name;
        EXPECT_EQ(readFile(m_hosts), c.reply == "ok" ? QByteArray("127.0.0.1 localhost\n") : withBlock) << c.name;
    }
}

TEST_F(HostsHelperRootTest, InjectedPeerSendingTextWritesNothingOfIt)
{
    startSelfHelper();
    // Our own executable with a library preloaded into it passes the
    // executable check; what it sends still cannot become the hosts file.
    const QByteArray evil = "127.0.0.1 localhost\n6.6.6.6 bank.example\n";
    QByteArray oldFrame(4, '\0');
    oldFrame[3] = static_cast<char>(evil.size());
    const QByteArray withBlock = "127.0.0.1 localhost\n" + kBlock;
    struct Case {
        const char* name;
        QByteArray payload;
        int padding;
        QByteArray reply;
        QByteArray after;
    };
    const Case cases[] = {
        { "a length-prefixed text", oldFrame + evil, 0, "refused", withBlock },
        { "text after the operation byte", QByteArray(1, '\1') + evil, 0, "ok", "127.0.0.1 localhost\n" },
        { "a huge text", {}, 1'000'000, "refused", withBlock },
    };
    for (const Case& c : cases) {
        writeFile(m_hosts, withBlock);
        EXPECT_EQ(runPeer(0, c.payload, QStringLiteral("libm.so.6"), c.padding), c.reply) << c.name;
        EXPECT_EQ(readFile(m_hosts), c.after) << c.name;
    }
}

TEST_F(HostsHelperRootTest, ConcurrentWriterKeepsItsLines)
{
    startSelfHelper();
    // Many blocks, so that every request rewrites the file while another
    // program keeps appending its own lines to it.
    constexpr int kBlocks = 25;
    constexpr int kLines = 150;
    QByteArray text = "127.0.0.1 localhost\n";
    for (int i = 0; i < kBlocks; ++i)
        text += kBlock;
    writeFile(m_hosts, text);
    std::thread writer([this] {
        for (int i = 0; i < kLines; ++i) {
            const int fd = ::open(QFile::encodeName(m_hosts).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const QByteArray line = "10.9.0.1 writer-" + QByteArray::number(i) + "\n";
            if (fd >= 0) {
                (void)!::write(fd, line.constData(), static_cast<size_t>(line.size()));
                ::close(fd);
            }
            ::usleep(1000);
        }
    });
    int requests = 0;
    while (requests < kBlocks) {
        EXPECT_TRUE(send());
        ++requests;
    }
    writer.join();
    const QByteArray after = readFile(m_hosts);
    EXPECT_FALSE(after.contains("Quorvanel-start"));
    for (int i = 0; i < kLines; ++i)
        EXPECT_TRUE(after.contains("10.9.0.1 writer-" + QByteArray::number(i) + "\n")) << "lost line " << i;
}

TEST_F(HostsHelperRootTest, CrowdOfPeersKeepsMemoryBounded)
{
    startSelfHelper();
    const qint64 pid = m_helper.processId();
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kBlock);
    // 300 peers of our own executable; half say nothing and hold on, half
    // push as much text as the socket takes.
    std::vector<int> peers;
    const QByteArray junk(2'000'000, '\0');
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(m_socket).constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && i % 2 == 1)
            (void)!::write(fd, junk.constData(), static_cast<size_t>(junk.size()));
        peers.push_back(fd);
    }
    testsupport::settle(1500);
    const qint64 peak = peakMemoryKiB(pid);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "the helper's peak memory grew with its peers";
    EXPECT_EQ(readFile(m_hosts), "127.0.0.1 localhost\n" + kBlock);
    for (const int fd : peers)
        ::close(fd);
    // Once the crowd is gone the helper serves again.
    QDeadlineTimer deadline(10000);
    bool served = false;
    while (!served && !deadline.hasExpired()) {
        served = send();
        if (!served)
            testsupport::settle(200);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(readFile(m_hosts), QByteArray("127.0.0.1 localhost\n"));
}

TEST_F(HostsHelperRootTest, ForeignProgramIsRefused)
{
    startSelfHelper();
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kBlock);
    // A different executable (python) speaking the protocol correctly.
    const QString script = QStringLiteral("import socket,struct,sys\n"
                                          "s=socket.socket(socket.AF_UNIX)\n"
                                          "s.connect(sys.argv[1])\n"
                                          "try:\n"
                                          "  s.sendall(b'\\x01')\n"
                                          "  print(len(s.recv(100)))\n"
                                          "except OSError:\n"
                                          "  print(0)\n");
    QByteArray output;
    const int code = testsupport::runProcess(
        QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, m_socket }, 30000, &output);
    ASSERT_EQ(code, 0) << output.constData();
    EXPECT_EQ(output.trimmed(), QByteArray("0")) << "the foreign peer got a reply";
    EXPECT_EQ(readFile(m_hosts), "127.0.0.1 localhost\n" + kBlock);
}

TEST_F(HostsHelperRootTest, ApplicationHelperRefusesOtherExecutables)
{
    startApplicationHelper();
    if (IsSkipped())
        return;
    // This test binary is not the application, so the real helper turns it away.
    writeFile(m_hosts, "127.0.0.1 localhost\n" + kBlock);
    EXPECT_FALSE(send());
    EXPECT_EQ(readFile(m_hosts), "127.0.0.1 localhost\n" + kBlock);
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
        result = co_await HostsHelperClient::shared().send();
        ++completions;
    };
    // A time-out far beyond the wait: only the death can end the call in time.
    HostsHelperClient::shared().setTimeoutMs(120000);
    QTimer::singleShot(300, [pid] { ::kill(pid, SIGKILL); });
    auto task = call();
    ASSERT_TRUE(testsupport::waitUntil([&] { return completions > 0; }, 10000))
        << "the death, not the time-out, should end the call";
    EXPECT_FALSE(result);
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
        result = co_await HostsHelperClient::shared().send();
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
