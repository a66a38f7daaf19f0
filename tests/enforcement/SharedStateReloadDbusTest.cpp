// The window process and the enforcer agent as two real processes over one
// session bus and one settings store: the test is the window, and starts a
// copy of itself that plays the agent.
#include "ChildProcesses.h"

#include "enforcement/EnforcerAgent.h"
#include "enforcement/FocusRuntime.h"
#include "enforcement/MacAppBlocker.h"
#include "enforcement/MacUsageTracker.h"
#include "engine/AppTimeLimit.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacSchedule.h"
#include "engine/MacScheduleManager.h"
#include "engine/MacTimeLimitManager.h"
#include "engine/SettingsBroadcast.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "tests/support/StandInHooks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using platform::EnforcerProcess;
using platform::UserDefaults;

namespace {

// Checks that two processes keep their settings in step over D-Bus and that the window takes over
// enforcement when the agent dies. The fixture writes a shell script that runs this binary again,
// with the variable below set, so that only PlaysTheAgent runs there. Both sides share one home
// directory: the window drops a command file, the agent polls and removes it, and answers through
// its log, the settings store and change notices. Tests must call startWindowWithAgent before
// sending a command, since nobody else reads the file.
const char* kRoleVariable = "QV_SHARED_STATE_AGENT";
const QString kChat = QStringLiteral("org.example.Chat");

UserDefaults& store() { return UserDefaults::standard(); }

// Read from the environment on each call; the script passes the window's home to the agent, so
// both processes arrive at the same file.
QString homeFile(const QString& name) { return qEnvironmentVariable("QUORVANEL_HOME") + QLatin1Char('/') + name; }

// Opens and closes the file for each line, so the other process can read the line as soon as this
// returns. If the file cannot be opened, the line is dropped.
void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// A file that does not exist yet reads as no lines, so a test may poll before the agent has logged
// anything.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

using testsupport::waitUntil;

platform::RunningApplication chatApp()
{
    platform::RunningApplication app;
    app.pid = 1;
    app.bundleIdentifier = kChat;
    app.localizedName = QStringLiteral("Chat");
    return app;
}

// Several stores changed at once and announced with one notice, so the
// receiver's reload order can be seen.
void changeEveryStoreAndAnnounceOnce()
{
    // Raised while the stores change, so that their setters do not each announce themselves, and
    // lowered again before the one broadcast. The window's test expects a single notice for all of
    // this.
    settingsbroadcast::setReloadingSharedState(true);
    MacProtectionEngine::shared().startQuickBlock(30, {}, { QStringLiteral("example.org") });
    MacSchedule schedule;
    schedule.id = QUuid::createUuid();
    schedule.name = QStringLiteral("Evening");
    schedule.startHour = 18;
    schedule.endHour = 22;
    schedule.days = { 0, 1, 2, 3, 4, 5, 6 };
    schedule.appBundleIDs = { QStringLiteral("org.example.Game") };
    schedule.appsCache = { BlocklistApp { QStringLiteral("org.example.Game"), QStringLiteral("Game"), QString() } };
    MacScheduleManager::shared().add(schedule);
    MacBlocklistManager::shared().setBlocked(
        BlocklistApp { QStringLiteral("org.example.Video"), QStringLiteral("Video"), QString() }, true);
    store().setBool(MacContentProtectionManager::kEnabledKey, true);
    // Limits, usage and the content switch are written straight into the store, past this
    // process's managers; the window sees them when it reloads.
    store().setData(MacTimeLimitManager::kLimitsKey,
        AppTimeLimit::listToJson({ AppTimeLimit { kChat, QStringLiteral("Chat"), 20 } }));
    store().setDate(enforcement::MacUsageTracker::kDateKey, platform::Clock::now().toLocalTime().date().startOfDay());
    store().setData(enforcement::MacUsageTracker::kUsageKey, R"({"org.example.Game":99})");
    // Differs from the 3600 set earlier by the window, so its reload has a change to report. The
    // window's test waits for this value.
    MacFocusSessionSettings::shared().setBlockingCooldown(7200);
    settingsbroadcast::setReloadingSharedState(false);
    broadcastSettingsChanged();
}

// The agent's side. Commands arrive as a file; what it sees goes to a log.
TEST(SharedStateChild, PlaysTheAgent)
{
    // In an ordinary run of the suite the variable is not set, and this test must not turn the
    // test process into an agent.
    if (!qEnvironmentVariableIsSet(kRoleVariable))
        GTEST_SKIP() << "runs only as the agent started by SharedStateReloadTest";
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QStringLiteral("--quorvanel-enforcer") });
    auto& agent = enforcement::EnforcerAgent::shared();
    // If the agent does not start, the process ends here without running hooks or a command loop.
    if (!agent.start())
        return;
    enforcement::FocusRuntime::installBlockingHooks();
    enforcement::FocusRuntime::startAgentRuntime(agent);

    const QString log = homeFile(QStringLiteral("agent.log"));
    const QString own = QString::number(platform::ProcessInfo::pid());
    auto& focus = MacFocusSessionSettings::shared();
    QObject::connect(&focus, &MacFocusSessionSettings::appBlockingCooldownSecondsChanged, [&] {
        // The flag is logged with the value because it shows that the change came in through a
        // reload and not through a setter called in this process.
        appendLine(log,
            QStringLiteral("cooldown %1 reloading=%2")
                .arg(focus.appBlockingCooldownSeconds())
                .arg(isReloadingSharedState() ? 1 : 0));
    });
    QObject::connect(&platform::DistributedNotificationCenter::shared(),
        &platform::DistributedNotificationCenter::posted, [&](const QString&, const QString& sender) {
            // Senders are identified by pid, so only this process's own notices are logged. The
            // window's test looks for the absence of this line to show that a reload causes no
            // echo.
            if (sender == own)
                appendLine(log, QStringLiteral("posted"));
        });

    QEventLoop loop;
    QTimer commands;
    QObject::connect(&commands, &QTimer::timeout, [&] {
        const QString path = homeFile(QStringLiteral("agent.cmd"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QString command = QString::fromUtf8(file.readAll()).trimmed();
        // Removed before it is carried out, so the next tick 50 ms later does not run the same
        // command twice.
        file.remove();
        if (command == QLatin1String("change")) {
            changeEveryStoreAndAnnounceOnce();
        } else if (command == QLatin1String("usage")) {
            enforcement::MacUsageTracker::shared().handleActivation(chatApp());
            // Chat stays active for about 1.5 seconds before the checkpoint stores the time,
            // enough for the window's check of more than 1.0.
            QTimer::singleShot(1500, [] { enforcement::MacUsageTracker::shared().checkpoint(); });
        } else if (command == QLatin1String("quit")) {
            loop.quit();
        }
    });
    commands.start(50);
    // Ends an agent that never receives "quit" after two minutes, in case the test process has
    // gone.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

class SharedStateReloadTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // What the window and the agent wire at start-up.
        enforcement::FocusRuntime::installBlockingHooks();
        if (!platform::DistributedNotificationCenter::shared().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under dbus-run-session)";
        // Orphaned descendants are handed to a subreaper, so an agent whose direct parent has
        // exited still ends up as a child of this process.
        ChildProcesses::becomeSubreaper();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        // What the window starts as its agent: this test binary in the agent's part.
        const QString script = home() + QStringLiteral("/agent.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // exec replaces the shell, so no extra process stands between the window and the agent.
        // "$@" passes on whatever arguments the window starts its agent with.
        file.write(QStringLiteral("#!/bin/sh\n%1=1 QV_INHERIT_HOME=1 QUORVANEL_HOME='%2' exec '%3' "
                                  "--gtest_filter=SharedStateChild.PlaysTheAgent \"$@\" >/dev/null 2>&1\n")
                       .arg(QString::fromLatin1(kRoleVariable), home(), testsupport::selfExecutable())
                       .toUtf8());
        // Closed before anyone runs it: the text must be on disk, and Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EnforcerProcess::setExecutablePath(script);
        // The throttle and the managers belong to the process, not to the fixture, so both are
        // reset here or an earlier test in the same run would leak into this one.
        EnforcerProcess::resetSpawnThrottle();
        reloadManagers();

        // m_context ties the connection to the fixture's lifetime, so the lambda is not called
        // with a dead this by a later test. Notices from this process are recorded as well as the
        // agent's.
        QObject::connect(&platform::DistributedNotificationCenter::shared(),
            &platform::DistributedNotificationCenter::posted, &m_context,
            [this](const QString& name, const QString& sender) {
                if (name == settingsbroadcast::kSettingsChangedNotification)
                    m_senders << sender;
            });
    }

    void TearDown() override
    {
        // Taken back before the agents are killed, because the window starts a new agent when the
        // old one dies. The killing in turn comes before the home is torn down, so no agent still
        // writes there.
        EnforcerProcess::setExecutablePath(QString());
        ChildProcesses::killAndReapAll();
        IsolatedHome::TearDown();
    }

    static void reloadManagers() { MacFocusSessionSettings::shared().reloadAllSharedState(); }

    // Returns 0 while there is no pid file. Callers that signal the process must rule that out,
    // since kill with pid 0 reaches the whole process group.
    static qint64 agentPid()
    {
        const auto beat = EnforcerProcess::readEnforcerPidFile();
        return beat ? qint64(beat->pid) : 0;
    }

    // The window has started an agent and handed its work over to it.
    void startWindowWithAgent()
    {
        enforcement::FocusRuntime::startInterfaceRuntime();
        ASSERT_TRUE(waitUntil([] { return EnforcerProcess::isEnforcerAlive(); }, 15000)) << "no agent came up";
        // An agent being alive is not enough: the handover is complete once the window's own usage
        // tracker has stopped.
        ASSERT_TRUE(waitUntil([] { return !enforcement::MacUsageTracker::shared().isRunning(); }, 3000));
    }

    static void command(const QString& text)
    {
        QFile file(homeFile(QStringLiteral("agent.cmd")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QObject m_context;
    QStringList m_senders;
};

TEST_F(SharedStateReloadTest, ChangesReachTheOtherProcessInOrderWithoutEcho)
{
    startWindowWithAgent();
    const QString own = QString::number(platform::ProcessInfo::pid());
    const QString agent = QString::number(agentPid());
    auto& focus = MacFocusSessionSettings::shared();

    // Window to agent.
    m_senders.clear();
    ASSERT_EQ(focus.setBlockingCooldown(3600), std::nullopt);
    const QString log = homeFile(QStringLiteral("agent.log"));
    ASSERT_TRUE(waitUntil([&] { return readLines(log).contains(QStringLiteral("cooldown 3600 reloading=1")); }, 10000))
        << readLines(log).join(QLatin1Char('|')).toStdString();
    // The condition never holds, so this simply waits 1.5 seconds while notices can still come in.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(m_senders, QStringList { own }) << "the agent reloads without announcing anything";
    EXPECT_FALSE(readLines(log).contains(QStringLiteral("posted")));

    // Agent to window, every store in one notice.
    QStringList order;
    // Notes a store the first time it signals during a reload. Repeated signals and changes made
    // outside a reload are left out, so the list shows the order of reloading only.
    auto record = [&order](const char* name) {
        return [&order, name] {
            if (isReloadingSharedState() && !order.contains(QLatin1String(name)))
                order << QLatin1String(name);
        };
    };
    // Declared after order and so destroyed before it, which cuts the connections while the list
    // they write to still exists.
    QObject context;
    QObject::connect(
        &MacProtectionEngine::shared(), &MacProtectionEngine::quickBlockSessionsChanged, &context, record("engine"));
    QObject::connect(
        &MacScheduleManager::shared(), &MacScheduleManager::schedulesChanged, &context, record("schedules"));
    QObject::connect(
        &MacBlocklistManager::shared(), &MacBlocklistManager::blocklistChanged, &context, record("blocklist"));
    QObject::connect(&MacContentProtectionManager::shared(), &MacContentProtectionManager::isEnabledChanged, &context,
        record("content"));
    QObject::connect(
        &MacTimeLimitManager::shared(), &MacTimeLimitManager::limitsChanged, &context, record("timeLimits"));
    QObject::connect(&enforcement::MacUsageTracker::shared(), &enforcement::MacUsageTracker::usageTodayChanged,
        &context, record("usage"));
    QObject::connect(&focus, &MacFocusSessionSettings::appBlockingCooldownSecondsChanged, &context, record("focus"));

    m_senders.clear();
    command(QStringLiteral("change"));
    // The cooldown is reloaded last, so once it reads 7200 the six other stores have had their
    // turn and the order can be compared.
    ASSERT_TRUE(waitUntil([&] { return focus.appBlockingCooldownSeconds() == 7200; }, 10000));
    EXPECT_EQ(order, (QStringList { "engine", "schedules", "blocklist", "content", "timeLimits", "usage", "focus" }));
    EXPECT_TRUE(MacProtectionEngine::shared().isQuickBlockActive());
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(m_senders, QStringList { agent }) << "the window reloads without announcing anything";
}

TEST_F(SharedStateReloadTest, WindowMirrorsTheAgentAndTakesOverWhenItDies)
{
    // Started before there is an agent, so that a block is running throughout and the blocker's
    // state below depends only on which process is in charge.
    ASSERT_EQ(MacProtectionEngine::shared().startQuickBlock(30, {}, { QStringLiteral("example.org") }), std::nullopt);
    startWindowWithAgent();
    EXPECT_FALSE(enforcement::MacAppBlocker::shared().isActive());

    // The agent counts; the window shows what it stores.
    command(QStringLiteral("usage"));
    EXPECT_TRUE(waitUntil([] { return enforcement::MacUsageTracker::shared().usageToday().value(kChat) > 1.0; }, 5000));
    EXPECT_FALSE(enforcement::MacUsageTracker::shared().isRunning());

    const qint64 first = agentPid();
    ASSERT_GT(first, 0);
    // SIGKILL cannot be caught, so the agent gets no chance to sign off and the window has to
    // notice the death by itself.
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([] { return enforcement::MacUsageTracker::shared().isRunning(); }, 10000))
        << "the window counts again";
    EXPECT_TRUE(enforcement::MacAppBlocker::shared().isActive()) << "and blocks itself while no agent lives";
    // Both conditions are needed: the pid also differs from the first when the file is missing and
    // agentPid returns 0, and only a living agent proves the restart.
    ASSERT_TRUE(waitUntil([first] { return agentPid() != first && EnforcerProcess::isEnforcerAlive(); }, 15000))
        << "a new agent is started";
    EXPECT_TRUE(waitUntil([] { return !enforcement::MacUsageTracker::shared().isRunning(); }, 3000));
}

} // namespace
