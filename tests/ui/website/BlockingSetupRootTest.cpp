// The setup screen's install action against the real filter daemon: the
// administrator prompt is stood in by a runner that does what the approved
// command does (start the daemon), and the screen moves on once the daemon
// runs and filters.
#include "ui/website/BlockingSetupViewModel.h"

#include "support/TestEnvironment.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/FilterManager.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "webblock/MacContentFilterManager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

using platform::SystemExtensionManager;
using testsupport::waitUntil;
using webblock::MacContentFilterManager;

namespace {

[[maybe_unused]] const bool kOffTheSessionBus = [] {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}();

class BlockingSetupRootTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the filter daemon runs only as root";
        ASSERT_TRUE(m_state.isValid());
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        m_socket = m_state.path() + QStringLiteral("/control.sock");
        m_unit = m_state.path() + QStringLiteral("/quorvanel-content-filter.service");
        QFile unit(m_unit);
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        auto& services = SystemExtensionManager::shared();
        services.setUnitFile(m_unit);
        services.setUnitCheck([](const QString&, QString*) { return true; });
        services.setRunner([this](const QString& program, const QStringList& arguments) {
            SystemExtensionManager::CommandResult r;
            r.started = true;
            if (program.endsWith(QLatin1String("/pkexec"))) {
                m_approvedCommand = arguments;
                r.exitCode = startDaemon() ? 0 : 1;
            } else {
                r.exitCode = daemonRunning() ? 0 : 3;
            }
            return r;
        });
        MacProtectionEngine::shared().restoreFromDefaults();
        MacContentProtectionManager::shared().restoreAsAtStart();
        auto& filter = MacContentFilterManager::shared();
        filter.setLocationForTesting(MacContentFilterManager::Location { false, true });
        filter.setFilterManager(platform::FilterManager(m_socket));
        filter.restoreAsAtStart();
        ASSERT_TRUE(waitUntil([&filter] { return !filter.isInitialSyncRunning(); }, 15000));
    }

    void TearDown() override
    {
        if (const pid_t pid = m_daemonPid.load(); pid > 0) {
            ::kill(pid, SIGTERM);
            QDeadlineTimer deadline(5000);
            while (::kill(pid, 0) == 0 && !deadline.hasExpired())
                QThread::msleep(20);
        }
        auto& services = SystemExtensionManager::shared();
        services.setRunner({});
        services.setUnitFile({});
        services.setUnitCheck({});
        MacContentFilterManager::shared().setLocationForTesting(MacContentFilterManager::Location { true, false });
        IsolatedHome::TearDown();
    }

    // What `systemctl enable --now` of the unit starts, on this test's socket
    // and without firewall rules of its own.
    bool startDaemon()
    {
        qint64 pid = 0;
        const QStringList arguments { QStringLiteral("--socket"), m_socket, QStringLiteral("--state-dir"),
            m_state.path() + QStringLiteral("/state"), QStringLiteral("--domain-file"),
            MacContentFilterManager::shared().domainFilePath(), QStringLiteral("--user"), QStringLiteral("0"),
            QStringLiteral("--queue-num"), QString::number(20000 + ::getpid() % 30000), QStringLiteral("--no-rules") };
        if (!QProcess::startDetached(QStringLiteral(QV_FILTER_DAEMON), arguments, QString(), &pid))
            return false;
        m_daemonPid = pid_t(pid);
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(m_socket) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(m_socket);
    }

    bool daemonRunning() const
    {
        const pid_t pid = m_daemonPid.load();
        // Started detached, so init reaps it: no zombie answers kill.
        return pid > 0 && ::kill(pid, 0) == 0;
    }

    QTemporaryDir m_state;
    QString m_socket;
    QString m_unit;
    QStringList m_approvedCommand;
    std::atomic<pid_t> m_daemonPid { 0 };
};

TEST_F(BlockingSetupRootTest, InstallFromTheSetupScreenRunsTheDaemonAndContinues)
{
    auto& filter = MacContentFilterManager::shared();
    ASSERT_FALSE(filter.isFilterActive());
    BlockingSetupViewModel model;
    QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
    model.appear(); // asks for the filter on its own

    ASSERT_TRUE(waitUntil([&] { return model.showDone(); }, 20000)) << filter.lastErrorDetailText().toStdString();
    EXPECT_TRUE(daemonRunning());
    EXPECT_EQ(m_approvedCommand.mid(1),
        (QStringList { QStringLiteral("enable"), QStringLiteral("--now"), QFileInfo(m_unit).canonicalFilePath() }));
    const auto loaded = QCoro::waitFor(platform::FilterManager(m_socket).load());
    ASSERT_TRUE(std::holds_alternative<std::optional<platform::FilterConfiguration>>(loaded));
    const auto& configuration = std::get<std::optional<platform::FilterConfiguration>>(loaded);
    ASSERT_TRUE(configuration.has_value());
    EXPECT_TRUE(configuration->enabled);
    EXPECT_TRUE(waitUntil([&] { return continued.count() == 1; }, 3000));
}

} // namespace
