// The content-filter manager against the real filter daemon: the list it
// pushes is what the daemon holds and filters with.
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "tests/engine/QuickBlockSeed.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::SystemExtensionManager;
using webblock::MacContentFilterManager;

namespace {

// Other test processes on a shared session bus announce their own filter
// saves; this process keeps off the bus so only its own daemon counts.
[[maybe_unused]] const bool kOffTheSessionBus = testsupport::leaveTheSessionBus();

void spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ContentFilterEndToEndRootTest : public testsupport::IsolatedHome {
protected:
    // The app blocker is not what these tests are about; the filter's own
    // hook is the real one, installed in SetUp.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the filter daemon runs only as root";
        ASSERT_TRUE(m_state.isValid());
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        m_socket = m_state.path() + QStringLiteral("/control.sock");
        ContentFilterBridge::install(&webblock::ContentFilterService::shared());
        auto& m = MacContentFilterManager::shared();
        // The daemon is started by this test, not by systemd: the service
        // manager's answers follow whether that process runs.
        SystemExtensionManager::shared().setRunner([this](const QString& program, const QStringList&) {
            SystemExtensionManager::CommandResult r;
            r.started = true;
            r.exitCode = program.endsWith(QLatin1String("/systemctl")) && m_daemonRunning.loadAcquire() ? 0 : 1;
            return r;
        });
        // A computer that could install the service, whatever this one lacks.
        SystemExtensionManager::shared().setHostForTesting(SystemExtensionManager::Host {});
        m.setLocationForTesting(MacContentFilterManager::Location { false, true });
        m.setFilterManager(platform::FilterManager(m_socket));
        startDaemon();
        m.restoreAsAtStart();
        spinUntil([] { return !MacContentFilterManager::shared().isInitialSyncRunning(); });
    }

    void TearDown() override
    {
        if (m_daemon) {
            m_daemon->terminate();
            m_daemon->waitForFinished(5000);
            m_daemonRunning.storeRelease(0);
        }
        SystemExtensionManager::shared().setRunner({});
        SystemExtensionManager::shared().setHostForTesting(std::nullopt);
        MacContentFilterManager::shared().setLocationForTesting(MacContentFilterManager::Location { true, false });
        IsolatedHome::TearDown();
    }

    void startDaemon()
    {
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments { QStringLiteral("--socket"), m_socket, QStringLiteral("--state-dir"),
            m_state.path() + QStringLiteral("/state"), QStringLiteral("--domain-file"),
            MacContentFilterManager::shared().domainFilePath(), QStringLiteral("--user"), QStringLiteral("0") };
        // A queue of this process's own: tests run side by side, and the
        // daemon binds its queue even without rules.
        arguments << QStringLiteral("--queue-num") << QString::number(20000 + ::getpid() % 30000);
        if (!m_withRules)
            arguments << QStringLiteral("--no-rules");
        m_daemon->start(QStringLiteral(QV_FILTER_DAEMON), arguments);
        ASSERT_TRUE(m_daemon->waitForStarted(5000));
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(m_socket) && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(m_socket)) << "the daemon made no control socket";
        m_daemonRunning.storeRelease(1);
    }

    void setEngineDomains(const QSet<QString>& domains) { enginetest::startQuickBlockOfDomains(domains); }

    std::optional<platform::FilterConfiguration> daemonConfiguration()
    {
        const auto loaded = QCoro::waitFor(platform::FilterManager(m_socket).load());
        if (const auto* e = std::get_if<platform::FilterManager::Error>(&loaded)) {
            ADD_FAILURE() << e->message.toStdString();
            return std::nullopt;
        }
        return std::get<std::optional<platform::FilterConfiguration>>(loaded);
    }

    QHash<QString, QString> daemonStatus()
    {
        const auto status = QCoro::waitFor(platform::FilterManager(m_socket).status());
        if (const auto* e = std::get_if<platform::FilterManager::Error>(&status)) {
            ADD_FAILURE() << e->message.toStdString();
            return {};
        }
        return std::get<QHash<QString, QString>>(status);
    }

    bool m_withRules = false;
    QTemporaryDir m_state;
    QString m_socket;
    std::unique_ptr<QProcess> m_daemon;
    QAtomicInt m_daemonRunning { 0 };
};

TEST_F(ContentFilterEndToEndRootTest, ManagerTurnsTheFilterOnAndTheDaemonHoldsEveryPushedList)
{
    auto& m = MacContentFilterManager::shared();
    // Nothing saved yet: the daemon runs, but the filter is off.
    EXPECT_FALSE(daemonConfiguration().has_value());
    EXPECT_TRUE(m.health() == webblock::MacFilterHealth::of(webblock::MacFilterHealth::Kind::filterTurnedOff));

    setEngineDomains({ QStringLiteral("Blocked.Example") });
    ASSERT_TRUE(QCoro::waitFor(m.turnFilterOn()));
    EXPECT_TRUE(m.isFilterActive());
    EXPECT_EQ(m.gate(), MacFilterGate::active);
    auto saved = daemonConfiguration();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->enabled);
    EXPECT_EQ(saved->domains, QStringLiteral("blocked.example\n"));
    auto status = daemonStatus();
    EXPECT_EQ(status.value(QStringLiteral("enabled")), QStringLiteral("1"));
    EXPECT_EQ(status.value(QStringLiteral("configuredDomains")), QStringLiteral("1"));
    EXPECT_EQ(status.value(QStringLiteral("fileDomains")), QStringLiteral("1")); // the app-group file too

    // A changed list is pushed and replaces the daemon's; with adult-site
    // protection on, the built-in table travels along.
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
    MacContentProtectionManager::shared().reloadFromDefaults();
    setEngineDomains({ QStringLiteral("blocked.example"), QStringLiteral("second.example") });
    const auto written = m.writeDomainFile();
    ASSERT_TRUE(std::holds_alternative<QString>(written));
    const QString text = std::get<QString>(written);
    QCoro::waitFor(m.pushDomainList(text, false));
    saved = daemonConfiguration();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->enabled);
    EXPECT_EQ(saved->domains, text);
    status = daemonStatus();
    EXPECT_EQ(status.value(QStringLiteral("configuredDomains")), QString::number(109 + 2));
    EXPECT_EQ(status.value(QStringLiteral("fileDomains")), QString::number(109 + 2));
    QCoro::waitFor(m.refreshState());
    EXPECT_TRUE(m.isFilterActive());

    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, false);
    MacContentProtectionManager::shared().reloadFromDefaults();
}

TEST_F(ContentFilterEndToEndRootTest, PushLeavesAFilterTheUserTurnedOffAlone)
{
    auto& m = MacContentFilterManager::shared();
    ASSERT_TRUE(QCoro::waitFor(m.turnFilterOn()));
    platform::FilterConfiguration off { false, QStringLiteral("x.example\n"), 1.0 };
    ASSERT_FALSE(QCoro::waitFor(platform::FilterManager(m_socket).save(off)).has_value());
    QCoro::waitFor(m.refreshState());
    EXPECT_FALSE(m.isFilterActive());
    EXPECT_EQ(m.gate(), MacFilterGate::off);

    setEngineDomains({ QStringLiteral("new.example") });
    QCoro::waitFor(m.pushDomainList(QStringLiteral("new.example\n"), true));
    const auto saved = daemonConfiguration();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->enabled);
    EXPECT_EQ(saved->domains, QStringLiteral("x.example\n"));
}

TEST_F(ContentFilterEndToEndRootTest, StoppedDaemonLeavesTheFilterInactiveAndEnableFails)
{
    auto& m = MacContentFilterManager::shared();
    ASSERT_TRUE(QCoro::waitFor(m.turnFilterOn()));
    m_daemon->terminate();
    ASSERT_TRUE(m_daemon->waitForFinished(5000));
    // The unit stays enabled while its process is gone.
    SystemExtensionManager::shared().setRunner([](const QString&, const QStringList& arguments) {
        SystemExtensionManager::CommandResult r;
        r.started = true;
        r.exitCode = arguments.value(0) == QLatin1String("is-enabled") ? 0 : 3;
        return r;
    });
    QCoro::waitFor(m.refreshState());
    EXPECT_FALSE(m.isFilterActive());
    // No daemon answers, so its configuration is unknown; the enabled
    // service means the filter should run, and it does not.
    EXPECT_TRUE(m.health()
        == webblock::MacFilterHealth::notRunning(QStringLiteral("The website filter isn't running right now.")));
    EXPECT_EQ(m.gate(), MacFilterGate::failed);
    EXPECT_FALSE(QCoro::waitFor(m.enableFilter()));
    EXPECT_EQ(m.gate(), MacFilterGate::failed);
}

// A network namespace of the test's own, so the daemon's firewall rules and
// the test's web server touch nothing else on the machine.
class ContentFilterEndToEndNetnsRootTest : public ContentFilterEndToEndRootTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the filter daemon runs only as root";
        if (QStandardPaths::findExecutable(QStringLiteral("iptables")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "needs iptables and curl";
        if (const QString why = enterNetworkNamespace(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        startWebServer();
        m_withRules = true;
        ContentFilterEndToEndRootTest::SetUp();
    }

    void TearDown() override
    {
        ContentFilterEndToEndRootTest::TearDown();
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_server.joinable())
            m_server.join();
        if (m_listener >= 0)
            ::close(m_listener);
        for (int fd : { m_serverSide, m_clientSide })
            if (fd >= 0)
                ::close(fd);
    }

    static QString freshNamespaceWithLoopback()
    {
        if (::unshare(CLONE_NEWNET) != 0)
            return QStringLiteral("cannot create a network namespace: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        if (up) {
            request.ifr_flags |= IFF_UP;
            up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        return up ? QString() : QStringLiteral("cannot bring loopback up");
    }

    static QString ip(const QStringList& arguments)
    {
        QByteArray output;
        if (testsupport::runProcess(QStringLiteral("ip"), arguments, 10000, &output) != 0)
            return QStringLiteral("ip %1 failed: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(output));
        return {};
    }

    // The filter never looks at loopback traffic, so the web server lives in a
    // second namespace behind a veth link, as a web site lives behind a real
    // interface. The test itself (and the daemon and curl it starts) stays on
    // the client side.
    QString enterNetworkNamespace()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            return QStringLiteral("needs ip (iproute2)");
        if (const QString why = freshNamespaceWithLoopback(); !why.isEmpty())
            return why;
        m_serverSide = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (const QString why = freshNamespaceWithLoopback(); !why.isEmpty())
            return why;
        m_clientSide = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_serverSide < 0 || m_clientSide < 0)
            return QStringLiteral("cannot keep the namespaces open");
        const QString serverPath = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_serverSide);
        for (const QStringList& step :
            { QStringList { "link", "add", "qvw0", "type", "veth", "peer", "name", "qvw1", "netns", serverPath },
                QStringList { "addr", "add", "10.231.7.1/24", "dev", "qvw0" },
                QStringList { "link", "set", "qvw0", "up" } })
            if (const QString why = ip(step); !why.isEmpty())
                return why;
        ::setns(m_serverSide, CLONE_NEWNET);
        QString why = ip({ "addr", "add", "10.231.7.2/24", "dev", "qvw1" });
        if (why.isEmpty())
            why = ip({ "link", "set", "qvw1", "up" });
        ::setns(m_clientSide, CLONE_NEWNET);
        return why;
    }

    // Answers every request on the server side's 10.231.7.2:80 with "200 OK".
    void startWebServer()
    {
        ::setns(m_serverSide, CLONE_NEWNET);
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setns(m_clientSide, CLONE_NEWNET);
        ASSERT_GE(m_listener, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        ::inet_pton(AF_INET, "10.231.7.2", &address.sin_addr);
        ASSERT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(m_listener, 16), 0);
        m_server = std::thread([this] {
            while (!m_stop) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    continue;
                // A refused flow leaves its accepted half waiting for a
                // request that never comes.
                const timeval wait { 0, 500000 };
                ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                char buffer[4096];
                if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
                    ::close(client);
                    continue;
                }
                static const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)!::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }

    // A new connection to `host`, resolved to the test's web server.
    static bool fetch(const QString& host)
    {
        QByteArray output;
        const int exitCode = testsupport::runProcess(QStringLiteral("curl"),
            { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{http_code}"), QStringLiteral("--max-time"), QStringLiteral("5"),
                QStringLiteral("--resolve"), host + QStringLiteral(":80:10.231.7.2"),
                QStringLiteral("http://") + host + QStringLiteral("/") },
            15000, &output);
        return exitCode == 0 && output == "200";
    }

    int m_serverSide = -1;
    int m_clientSide = -1;
    int m_listener = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_server;
};

TEST_F(ContentFilterEndToEndNetnsRootTest, ConnectionsToListedHostsFailOnceTheManagerTurnsTheFilterOn)
{
    auto& m = MacContentFilterManager::shared();
    EXPECT_TRUE(fetch(QStringLiteral("blocked.example"))); // nothing saved yet: the filter is off

    setEngineDomains({ QStringLiteral("blocked.example") });
    ASSERT_TRUE(QCoro::waitFor(m.turnFilterOn()));
    EXPECT_EQ(daemonStatus().value(QStringLiteral("rules")), QStringLiteral("1"));
    EXPECT_FALSE(fetch(QStringLiteral("blocked.example")));
    EXPECT_FALSE(fetch(QStringLiteral("www.blocked.example")));
    EXPECT_TRUE(fetch(QStringLiteral("allowed.example")));

    // The next list no longer names it, but the block that listed it still
    // runs: the daemon holds the list, so it stays blocked until the hold ends.
    setEngineDomains({ QStringLiteral("other.example") });
    const auto written = m.writeDomainFile();
    ASSERT_TRUE(std::holds_alternative<QString>(written));
    QCoro::waitFor(m.pushDomainList(std::get<QString>(written), false));
    EXPECT_FALSE(fetch(QStringLiteral("blocked.example")));
    EXPECT_FALSE(fetch(QStringLiteral("other.example")));
    EXPECT_TRUE(m.isHoldRefreshPending());
}

TEST_F(ContentFilterEndToEndNetnsRootTest, AListedSiteStaysBlockedWhileTheListChanges)
{
    auto& m = MacContentFilterManager::shared();
    setEngineDomains({ QStringLiteral("blocked.example") });
    ASSERT_TRUE(QCoro::waitFor(m.turnFilterOn()));
    ASSERT_FALSE(fetch(QStringLiteral("blocked.example")));

    // A client keeps opening connections to the listed site while the list
    // changes again and again; not one may get through.
    std::atomic<bool> changing { true };
    std::atomic<int> tries { 0 };
    std::atomic<int> through { 0 };
    std::thread client([&] {
        while (changing) {
            ++tries;
            if (fetch(QStringLiteral("blocked.example")))
                ++through;
        }
    });
    for (int i = 0; i < 8; ++i) {
        setEngineDomains({ QStringLiteral("blocked.example"), QStringLiteral("change%1.example").arg(i) });
        ASSERT_TRUE(QCoro::waitFor(m.handOverDomainList(false)));
        QThread::msleep(100);
    }
    changing = false;
    client.join();
    EXPECT_GT(tries.load(), 8);
    EXPECT_EQ(through.load(), 0) << "of " << tries.load() << " connections";
    EXPECT_EQ(daemonStatus().value(QStringLiteral("filtering")), QStringLiteral("1"));
    EXPECT_TRUE(daemonConfiguration()->domains.contains(QStringLiteral("change7.example")));
}

} // namespace
