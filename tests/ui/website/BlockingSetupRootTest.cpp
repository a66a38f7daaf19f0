// The setup screen's install action against the real filter daemon: the
// administrator prompt is stood in by a runner that does what the approved
// command does (start the daemon), and the screen moves on once the daemon
// runs and filters.
#include "ui/website/BlockingSetupViewModel.h"
#include "ui/website/FilterWarningCardModel.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/FilterManager.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"
#include "webblock/ContentFilterService.h"
#include "webblock/MacContentFilterManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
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

// Initialised outside any test so that the call is made before the tests run. Its effect on the
// process is what counts and the value is not read, hence maybe_unused.
[[maybe_unused]] const bool kOffTheSessionBus = testsupport::leaveTheSessionBus();

// Runs a real daemon process on a private socket in a temporary directory, while the commands that
// would go to pkexec and systemctl are answered by a lambda set in SetUp. An approved command
// calls startDaemon(), and later status questions are answered from m_enabled and from whether the
// process lives, so the managers see a service that matches the real process. Both values are
// atomic, so the lambda may also be called from another thread.
class BlockingSetupRootTest : public testsupport::IsolatedHome {
protected:
    // The app blocker is not what these tests are about; the filter's own
    // hook is the real one, installed in SetUp.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Skipping returns from SetUp at once, but TearDown still runs; m_daemonPid is then 0, so
        // nothing is signalled.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the filter daemon runs only as root";
        ASSERT_TRUE(m_state.isValid());
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        ContentFilterBridge::install(&webblock::ContentFilterService::shared());
        m_socket = m_state.path() + QStringLiteral("/control.sock");
        m_unit = m_state.path() + QStringLiteral("/quorvanel-content-filter.service");
        // Opening it for writing creates an empty file. Its content does not matter, as the unit
        // check below accepts anything, but it has to exist because canonicalFilePath() in the
        // install test gives an empty string for a file that is not there.
        QFile unit(m_unit);
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        auto& services = SystemExtensionManager::shared();
        // The prompt's stand-in answers as pkexec would, whatever this
        // computer lacks.
        services.setHostForTesting(SystemExtensionManager::Host {});
        services.setUnitFile(m_unit);
        services.setUnitCheck([](const QString&, QString*) { return true; });
        // Three kinds of command are told apart. One through pkexec starts the daemon and gives 0
        // or 1; "is-enabled" gives 0 or 1 from m_enabled; the rest is taken as a question about
        // activity and gives 0 or 3, 3 being what systemctl returns for an inactive unit.
        services.setRunner([this](const QString& program, const QStringList& arguments) {
            SystemExtensionManager::CommandResult r;
            r.started = true;
            if (program.endsWith(QLatin1String("/pkexec"))) {
                m_approvedCommand = arguments;
                const bool started = startDaemon();
                // Goes up but never down: a later start that fails, or stopDaemon(), leaves the
                // unit enabled. Enabled but not running is the state the warning card test depends
                // on.
                m_enabled = m_enabled || started;
                r.exitCode = started ? 0 : 1;
            } else if (arguments.value(0) == QLatin1String("is-enabled")) {
                r.exitCode = m_enabled ? 0 : 1;
            } else {
                r.exitCode = daemonRunning() ? 0 : 3;
            }
            return r;
        });
        MacProtectionEngine::shared().restoreFromDefaults();
        MacContentProtectionManager::shared().restoreAsAtStart();
        auto& filter = MacContentFilterManager::shared();
        // Makes this run count as an installed copy. The screen then asks for the filter by itself
        // on appear(), which the install test relies on.
        filter.setLocationForTesting(MacContentFilterManager::Location { false, true });
        // Points the manager at this test's socket, the same path startDaemon() hands to the
        // daemon; it has to be set before the restore below first looks for a daemon.
        filter.setFilterManager(platform::FilterManager(m_socket));
        filter.restoreAsAtStart();
        // The start-up sync runs on in the background; waiting for it keeps its result from
        // changing the state in the middle of a test.
        ASSERT_TRUE(waitUntil([&filter] { return !filter.isInitialSyncRunning(); }, 15000));
    }

    void TearDown() override
    {
        // Stopped first, while the directory with its socket and state still exists; m_state
        // deletes that directory when the fixture is destroyed.
        stopDaemon();
        auto& services = SystemExtensionManager::shared();
        // The runner captured this fixture by pointer and the manager outlives it, so it has to be
        // taken out before the fixture goes.
        services.setRunner({});
        services.setHostForTesting(std::nullopt);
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
        // The queue number is derived from the process id so that test runs side by side seldom
        // share one. It lies between 20000 and 49999: process 31234 gives 20000 + 1234 = 21234.
        const QStringList arguments { QStringLiteral("--socket"), m_socket, QStringLiteral("--state-dir"),
            m_state.path() + QStringLiteral("/state"), QStringLiteral("--domain-file"),
            MacContentFilterManager::shared().domainFilePath(), QStringLiteral("--user"), QStringLiteral("0"),
            QStringLiteral("--queue-num"), QString::number(20000 + ::getpid() % 30000), QStringLiteral("--no-rules") };
        if (!QProcess::startDetached(QStringLiteral(QV_FILTER_DAEMON), arguments, QString(), &pid))
            return false;
        // Stored before the wait for the socket, so a daemon that starts but never opens it is
        // still stopped in TearDown.
        m_daemonPid = pid_t(pid);
        // The socket file is the sign that the daemon can be reached. It is looked for every 20 ms
        // for up to 10 seconds; if it never shows, the result is false and the runner reports exit
        // code 1, as for a failed command.
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(m_socket) && !deadline.hasExpired())
            QThread::msleep(20);
        return QFile::exists(m_socket);
    }

    // As `systemctl stop` does, or systemd giving up after its restarts.
    void stopDaemon()
    {
        // The check matters beyond "nothing started": kill with a pid of 0 would signal the test's
        // whole process group.
        if (const pid_t pid = m_daemonPid.load(); pid > 0) {
            ::kill(pid, SIGTERM);
            // SIGTERM only asks, so this waits up to 5 seconds for the process to be gone. Signal
            // 0 sends nothing and just tells whether the pid exists.
            QDeadlineTimer deadline(5000);
            while (::kill(pid, 0) == 0 && !deadline.hasExpired())
                QThread::msleep(20);
        }
    }

    // Asks the kernel instead of keeping a flag, so a daemon that exited by itself is reported as
    // stopped too.
    bool daemonRunning() const
    {
        const pid_t pid = m_daemonPid.load();
        // Started detached, so init reaps it: no zombie answers kill.
        return pid > 0 && ::kill(pid, 0) == 0;
    }

    QTemporaryDir m_state;
    QString m_socket;
    QString m_unit;
    // Arguments of the latest pkexec call, replaced by each new one. The tests skip the first
    // entry and compare the rest.
    QStringList m_approvedCommand;
    std::atomic<pid_t> m_daemonPid { 0 };
    // The unit is linked: set by the first approved command.
    std::atomic<bool> m_enabled { false };
};

TEST_F(BlockingSetupRootTest, InstallFromTheSetupScreenRunsTheDaemonAndContinues)
{
    auto& filter = MacContentFilterManager::shared();
    // Without this the success below could come from a filter that was active all along.
    ASSERT_FALSE(filter.isFilterActive());
    BlockingSetupViewModel model;
    QSignalSpy continued(&model, &BlockingSetupViewModel::continueRequested);
    model.appear(); // asks for the filter on its own

    // The limit is longer than the 10 seconds startDaemon() may itself spend waiting for the
    // socket.
    ASSERT_TRUE(waitUntil([&] { return model.showDone(); }, 20000)) << filter.lastErrorDetailText().toStdString();
    EXPECT_TRUE(daemonRunning());
    EXPECT_EQ(m_approvedCommand.mid(1),
        (QStringList { QStringLiteral("enable"), QStringLiteral("--now"), QFileInfo(m_unit).canonicalFilePath() }));
    // Reads the configuration back from the daemon over a new connection object, so the check does
    // not rest on what the screen believes. The variant separates a failed load from a good one,
    // the optional an absent configuration from a stored one.
    const auto loaded = QCoro::waitFor(platform::FilterManager(m_socket).load());
    ASSERT_TRUE(std::holds_alternative<std::optional<platform::FilterConfiguration>>(loaded));
    const auto& configuration = std::get<std::optional<platform::FilterConfiguration>>(loaded);
    ASSERT_TRUE(configuration.has_value());
    EXPECT_TRUE(configuration->enabled);
    EXPECT_TRUE(waitUntil([&] { return continued.count() == 1; }, 3000));
}

// The real daemon, enabled and then stopped: the warning card's button starts
// it through the prompt's stand-in, and it comes back with the list it kept.
TEST_F(BlockingSetupRootTest, WarningCardStartsTheStoppedDaemonThroughStandInPkexecAndBlocksAgain)
{
    // The setting is stored first and then read by restoreAsAtStart(), as at a launch with
    // blocking already on.
    platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, true);
    MacContentProtectionManager::shared().restoreAsAtStart();
    auto& filter = MacContentFilterManager::shared();
    // This first start goes through the runner as well and sets m_enabled, so after the stop below
    // the service counts as enabled but inactive.
    ASSERT_TRUE(QCoro::waitFor(filter.turnFilterOn())) << filter.lastErrorDetailText().toStdString();
    ASSERT_TRUE(daemonRunning());

    stopDaemon();
    // Nothing is assumed to notice the stop by itself: the refresh makes the manager ask again,
    // and the card is built afterwards on that state.
    QCoro::waitFor(filter.refreshState());
    FilterWarningCardModel card;
    ASSERT_TRUE(card.isVisible());
    ASSERT_EQ(card.primaryAction(), FilterWarningCardModel::Action::startService);
    EXPECT_EQ(card.primaryTitle(), QStringLiteral("Start the filter service"));

    card.primary();
    ASSERT_TRUE(waitUntil([&] { return !filter.isWorking(); }, 20000));
    EXPECT_TRUE(daemonRunning());
    // This time the command is "start" with the service name, not "enable --now" with a path,
    // because the unit is already enabled.
    EXPECT_EQ(m_approvedCommand.mid(1),
        (QStringList { QStringLiteral("start"), QString::fromLatin1(SystemExtensionManager::kServiceName) }));
    EXPECT_TRUE(filter.isFilterActive()) << filter.repairMessage().toStdString();
    EXPECT_FALSE(card.isVisible());
    using Values = QHash<QString, QString>;
    const auto status = QCoro::waitFor(platform::FilterManager(m_socket).status());
    ASSERT_TRUE(std::holds_alternative<Values>(status));
    EXPECT_EQ(std::get<Values>(status).value(QStringLiteral("filtering")), QStringLiteral("1"));
}

// The Debian package that scripts/run installs, installed for real with
// apt-get: the installed copy's daemon, units and entries are in place, its
// daemon answers, and `apt-get remove` leaves no file, unit, process or
// state of the filter behind.
class BlockingSetupPackageRootTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root";
        // Checked before anything is built: cpack makes the package, apt-get installs it,
        // dpkg-query reads its record and readelf inspects the program.
        for (const char* tool : { "cpack", "apt-get", "dpkg-query", "readelf" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        // A copy the user installed is theirs: not replaced, not removed.
        QByteArray status;
        testsupport::runProcess(QStringLiteral("dpkg-query"),
            { QStringLiteral("-W"), QStringLiteral("-f=${Status}"), QStringLiteral("quorvanel") }, 30000, &status);
        // An installed package reads "install ok installed". The status "unknown ok not-installed"
        // contains the same word, so it has to be ruled out separately.
        if (status.contains("installed") && !status.contains("not-installed") && !status.contains("config-files"))
            GTEST_SKIP() << "quorvanel is installed on this computer already";
    }

    void TearDown() override
    {
        if (m_installed)
            apt({ QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("quorvanel") });
        // The removed package's record (kept for its remove script) goes too.
        testsupport::runProcess(QStringLiteral("dpkg"), { QStringLiteral("--purge"), QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }

    // Waits up to 120 seconds for another package run to release the lock, inside a limit of
    // 240000 ms for the whole command. A failure is recorded with the command's output but does
    // not end the test; callers that cannot go on assert on the returned code.
    static int apt(const QStringList& arguments)
    {
        QByteArray output;
        const int code = testsupport::runProcess(QStringLiteral("apt-get"),
            QStringList { QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=120"), QStringLiteral("-qq") }
                + arguments,
            240000, &output);
        if (code != 0)
            ADD_FAILURE() << "apt-get " << arguments.join(u' ').toStdString() << ": " << output.toStdString();
        return code;
    }

    // True between a successful install and the test's own removal, so TearDown removes the
    // package only when an assertion ended the test in between.
    bool m_installed = false;
};

TEST_F(BlockingSetupPackageRootTest, PackageInstallsTheFilterAndRemovingItLeavesNothing)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QByteArray log;
    ASSERT_EQ(testsupport::runProcess(QStringLiteral("cpack"),
                  { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path(),
                      QStringLiteral("--config"), QStringLiteral(QV_BUILD_DIR "/CPackConfig.cmake") },
                  300000, &log),
        0)
        << log.toStdString();
    const QStringList debs = QDir(out.path()).entryList({ QStringLiteral("quorvanel_*.deb") });
    // None or several would leave it open which file to install, and first() needs a list that is
    // not empty.
    ASSERT_EQ(debs.size(), 1) << log.toStdString();
    // The full path contains a slash, by which apt-get tells a local file from a package name; it
    // also brings in the dependencies.
    ASSERT_EQ(apt({ QStringLiteral("install"), QStringLiteral("-y"), out.filePath(debs.first()) }), 0);
    m_installed = true;

    const QString daemon = QStringLiteral("/usr/libexec/quorvanel/quorvanel-content-filter");
    // Used twice: each of these has to be a file after the install and be gone after the removal.
    const QStringList files { QStringLiteral("/usr/bin/quorvanel"), daemon,
        QStringLiteral("/usr/libexec/quorvanel/quorvanel-enable-filter"),
        QStringLiteral("/usr/lib/systemd/system/quorvanel-content-filter.service"),
        QStringLiteral("/usr/lib/systemd/system/com.trevanholt.Quorvanel.HostsHelper.service"),
        QStringLiteral("/usr/lib/systemd/user/com.trevanholt.Quorvanel.Enforcer.service"),
        QStringLiteral("/etc/xdg/autostart/com.trevanholt.Quorvanel.Enforcer.desktop"),
        QStringLiteral("/usr/share/polkit-1/actions/com.trevanholt.Quorvanel.policy"),
        QStringLiteral("/usr/share/applications/com.trevanholt.Quorvanel.desktop"),
        QStringLiteral("/usr/share/icons/hicolor/scalable/apps/com.trevanholt.Quorvanel.svg") };
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    // The units name the installed programs; the program carries no debug
    // information.
    QFile unit(QStringLiteral("/usr/lib/systemd/system/quorvanel-content-filter.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    // The closing line break makes this match the whole command, so a unit that adds arguments
    // would fail.
    EXPECT_TRUE(unit.readAll().contains("ExecStart=" + daemon.toUtf8() + '\n'));
    QByteArray sections;
    testsupport::runProcess(
        QStringLiteral("readelf"), { QStringLiteral("-S"), QStringLiteral("/usr/bin/quorvanel") }, 30000, &sections);
    EXPECT_FALSE(sections.contains(".debug_info"));
    QByteArray depends;
    testsupport::runProcess(QStringLiteral("dpkg-query"),
        { QStringLiteral("-W"), QStringLiteral("-f=${Depends}"), QStringLiteral("quorvanel") }, 30000, &depends);
    // Looks for parts of names, so a package name with a suffix, such as libqt6core6t64, passes
    // too.
    for (const char* needed : { "iptables", "libqt6core6", "qml6-module-qtquick" })
        EXPECT_TRUE(depends.contains(needed)) << needed << " in " << depends.toStdString();

    // The installed daemon, started as its unit starts it (rules left out:
    // this computer's own firewall is not the test's), answers and keeps
    // its state where the unit says.
    qint64 pid = 0;
    // No socket or state directory is passed, unlike in startDaemon(), so the daemon has to use
    // its own defaults, and the path awaited next is one of them.
    ASSERT_TRUE(QProcess::startDetached(
        daemon, { QStringLiteral("--no-rules"), QStringLiteral("--user"), QStringLiteral("0") }, QString(), &pid));
    const QString socket = QStringLiteral("/run/quorvanel-content-filter/control.sock");
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(socket); }, 10000));
    platform::FilterConfiguration on { true, QStringLiteral("example.com\n"), 1.0 };
    // An empty optional means that save() reported no error.
    EXPECT_EQ(QCoro::waitFor(platform::FilterManager(socket).save(on)), std::nullopt);
    using Values = QHash<QString, QString>;
    const auto status = QCoro::waitFor(platform::FilterManager(socket).status());
    ASSERT_TRUE(std::holds_alternative<Values>(status));
    EXPECT_EQ(std::get<Values>(status).value(QStringLiteral("filtering")), QStringLiteral("1"));

    // The daemon is still running here, and it was started by this test and not by systemd, so the
    // removal has to end a process that no unit accounts for.
    ASSERT_EQ(apt({ QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("quorvanel") }), 0);
    m_installed = false;
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    // These come into being when the daemon runs or its unit is enabled. They are not files from
    // the package, so dpkg would not delete them on its own.
    for (const char* left : { "/var/lib/quorvanel-content-filter", "/run/quorvanel-content-filter",
             "/etc/systemd/system/multi-user.target.wants/quorvanel-content-filter.service" })
        EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(left))) << left;
    // The signal 0 probe fails once the process is gone; it gets 5 seconds to finish after the
    // removal returns.
    EXPECT_TRUE(testsupport::waitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }, 5000)) << "the daemon still runs";
}

} // namespace
