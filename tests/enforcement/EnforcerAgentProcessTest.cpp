// Runs the built program in its agent role as real processes sharing the
// test's private home.
#include "ChildProcesses.h"

#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/EnforcerProcess.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using platform::Clock;
using platform::EnforcerProcess;

namespace {

const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);
// Selects the agent role on the command line and is also what childrenWithArgument searches for,
// so detached agents are found by the same word that starts them.
const QString kAgentArgument = QStringLiteral("--quorvanel-enforcer");

// Fixture for tests in which this process plays the window and real child processes play agents
// and apps. Agents started through QProcess are owned by m_processes; detached ones are adopted
// and found through ChildProcesses.
class EnforcerAgentProcessTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    // Becoming a subreaper has to come before the first spawn, or a detached agent would be
    // adopted by another process and escape the searches and the cleanup. The throttle is reset
    // because it lives in this process and a start in an earlier test could hold back the first
    // one here.
    void SetUp() override
    {
        IsolatedHome::SetUp();
        ChildProcesses::becomeSubreaper();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        EnforcerProcess::setExecutablePath(kProgram);
        EnforcerProcess::resetSpawnThrottle();
    }
    void TearDown() override
    {
        // QProcess children go first, while their objects can still collect the exit themselves.
        // killAndReapAll would otherwise reap them behind QProcess's back; after this loop it
        // deals with adopted agents.
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished();
        }
        m_processes.clear();
        ChildProcesses::killAndReapAll();
        EnforcerProcess::setExecutablePath(QString());
        IsolatedHome::TearDown();
    }

    // The returned pointer is owned by m_processes and stays valid while the vector grows, because
    // the vector moves the unique_ptr and not the QProcess. It dangles after TearDown clears the
    // vector.
    QProcess* start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted());
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }
    QProcess* startAgent(const QString& program = kProgram)
    {
        return start(program, { kAgentArgument }, testsupport::childEnvironment(home()));
    }
    // A program started the way a desktop launcher starts the app `id`.
    QProcess* launchApp(const QString& id)
    {
        // The entry's path travels in a variable, so the shell script needs no quoting of its own
        // for it. exec keeps the pid, so the value of $$ exported by the shell is also the pid of
        // the sleep that replaces it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QV_ENTRY"), home() + QStringLiteral("/") + id + QStringLiteral(".desktop"));
        QProcess* app = start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; "
                               "exec sleep 600") },
            environment);
        // Only once the shell has become the app does it look like one. An
        // agent still on its way out may end it the moment it does: then it
        // was launched all the same.
        QFile launchedEnv(QStringLiteral("/proc/%1/environ").arg(app->processId()));
        // /proc/<pid>/environ shows the environment a program was started with, not later exports.
        // The variable therefore appears there only after exec, which makes it the sign that sleep
        // has taken over from the shell.
        EXPECT_TRUE(QTest::qWaitFor(
            [&launchedEnv, app] {
                if (app->state() == QProcess::NotRunning)
                    return true;
                // Opened anew on each poll, so that every attempt reads the current program's
                // environment from its beginning.
                const bool read = launchedEnv.open(QIODevice::ReadOnly);
                const bool launched = read && launchedEnv.readAll().contains("GIO_LAUNCHED_DESKTOP_FILE=");
                launchedEnv.close();
                return launched;
            },
            5000));
        return app;
    }
    static bool dies(QProcess* process, int timeoutMs = 10000)
    {
        // qWaitFor runs the event loop, which lets QProcess notice the exit and update its state;
        // a plain sleep would leave the state at Running.
        return QTest::qWaitFor([process] { return process->state() == QProcess::NotRunning; }, timeoutMs);
    }
    void stop(QProcess* process)
    {
        process->kill();
        process->waitForFinished();
    }

    static qint64 heartbeatPid()
    {
        const auto beat = EnforcerProcess::readEnforcerPidFile();
        // Zero stands for no readable heartbeat and can never equal the pid of a started process.
        return beat ? beat->pid : 0;
    }
    static bool waitForBeatFrom(qint64 pid, int timeoutMs = 10000)
    {
        // Both conditions are needed: the file may still name an agent that has died, or a living
        // agent may be a different one.
        return QTest::qWaitFor([&] { return heartbeatPid() == pid && EnforcerProcess::isEnforcerAlive(); }, timeoutMs);
    }
    // Probes by trying to take the lock and giving it back at once; a negative descriptor means
    // that someone else has it. During the probe this process may be the holder, so call it when
    // no agent is just trying to get the lock.
    static bool lockIsHeld()
    {
        const int fd = EnforcerProcess::lockFile(QStringLiteral("enforcer.lock"));
        EnforcerProcess::unlockFile(fd);
        return fd < 0;
    }

    // A copy of the program the test may replace, as an update would.
    QString copyOfProgram()
    {
        const QString dir = home() + QStringLiteral("/bin");
        QDir().mkpath(dir);
        const QString copy = dir + QStringLiteral("/quorvanel");
        // QFile::copy refuses to overwrite, so a second call in one test needs the earlier copy
        // removed first.
        EXPECT_TRUE(QFile::copy(kProgram, copy));
        return copy;
    }
    // Writes the new file beside the old one and renames it over the path. The running agent keeps
    // its old file, and anyone opening the path finds either the old or the complete new one. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    static void replaceFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
    {
        const QString staged = path + QStringLiteral(".new");
        QFile file(staged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        file.setPermissions(permissions);
        // Installers move the new file into place; make sure its date differs.
        struct utimbuf later {
            2'000'000'000, 2'000'000'000
        };
        ::utime(QFile::encodeName(staged).constData(), &later);
        ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(EnforcerAgentProcessTest, AgentHoldsTheLockAndBeatsEverySecond)
{
    QProcess* agent = startAgent();
    ASSERT_TRUE(waitForBeatFrom(agent->processId()));
    EXPECT_TRUE(lockIsHeld());
    const double first = *EnforcerProcess::readEnforcerPidFile()->stamp;
    // With one beat a second, 3000 ms leaves room for a late one. A larger stamp shows that the
    // agent keeps writing and did not just write once at its start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *EnforcerProcess::readEnforcerPidFile()->stamp > first; }, 3000));
    EXPECT_EQ(agent->state(), QProcess::Running);

    // A second agent leaves at once, successfully, and writes no heartbeat.
    QByteArray output;
    // The heartbeat is checked after the second agent has exited, so anything it had written would
    // already show as a foreign pid.
    EXPECT_EQ(testsupport::runProcess(kProgram, { kAgentArgument }, 5000, &output), 0) << output.toStdString();
    EXPECT_EQ(heartbeatPid(), agent->processId());

    // Killed, it is dead at once: its pid no longer exists.
    agent->kill();
    // This also reaps the agent. Until then a killed process keeps its pid as a zombie.
    agent->waitForFinished();
    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive());
    EXPECT_FALSE(lockIsHeld());
}

TEST_F(EnforcerAgentProcessTest, OfTwoAgentsStartedTogetherOneKeepsRunning)
{
    QProcess* a = startAgent();
    QProcess* b = startAgent();
    // Either agent may win the lock, so the test waits for whichever leaves first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }, 5000));
    // Had both left, a would be taken for the loser and b for the winner, and the wait for b's
    // heartbeat would fail the test.
    QProcess* loser = a->state() == QProcess::NotRunning ? a : b;
    QProcess* winner = loser == a ? b : a;
    EXPECT_EQ(loser->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loser->exitCode(), 0);
    EXPECT_TRUE(waitForBeatFrom(winner->processId()));
    // Longer than one beat, to catch a winner that leaves shortly after its first.
    QTest::qWait(1200);
    EXPECT_EQ(winner->state(), QProcess::Running);
}

TEST_F(EnforcerAgentProcessTest, WindowStartsAtMostOneAgentEveryTwoSeconds)
{
    // The two-second limit is measured on the test's clock, which the steps below move by exact
    // amounts, so slow process starts do not affect the result.
    Clock::setNow(QDateTime::currentDateTimeUtc());
    // This call must not use up the allowance either: the next one comes with no time advanced and
    // has to start an agent.
    EnforcerProcess::ensureEnforcerRunning(false);
    EXPECT_TRUE(ChildProcesses::childrenWithArgument(kAgentArgument).isEmpty()) << "blocking not wanted";

    // The second call comes before the new agent can be expected to have a heartbeat, so the limit
    // has to stop it from starting another.
    EnforcerProcess::ensureEnforcerRunning();
    EnforcerProcess::ensureEnforcerRunning();
    ASSERT_TRUE(QTest::qWaitFor([] { return !ChildProcesses::childrenWithArgument(kAgentArgument).isEmpty(); }, 5000));
    const QList<qint64> agents = ChildProcesses::childrenWithArgument(kAgentArgument);
    ASSERT_EQ(agents.size(), 1);
    ASSERT_TRUE(waitForBeatFrom(agents.first()));
    // Spawned detached, in a session other than the window's.
    EXPECT_NE(::getsid(pid_t(agents.first())), ::getsid(0));

    // A live agent is left alone however much time passes.
    Clock::advance(2500);
    // 2500 ms after the start the limit no longer applies, so it is the living agent that prevents
    // a new one.
    EnforcerProcess::ensureEnforcerRunning();
    // A negative result needs time to show: 300 ms lets a wrongly started process appear in the
    // list.
    QTest::qWait(300);
    EXPECT_EQ(ChildProcesses::childrenWithArgument(kAgentArgument), agents);

    // Once it died, the next call starts a new one, but only 2 s after the last start.
    auto killAgents = [] {
        // These agents were adopted and have no QProcess, so they are reaped by hand. Without that
        // they would remain as zombies.
        for (qint64 pid : ChildProcesses::childrenWithArgument(kAgentArgument)) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
    };
    killAgents();
    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive());
    // The clock stands 2500 ms after the first start, so this one is allowed and becomes the new
    // reference for the limit.
    EnforcerProcess::ensureEnforcerRunning();
    ASSERT_TRUE(QTest::qWaitFor([] { return ChildProcesses::childrenWithArgument(kAgentArgument).size() == 1; }, 5000));
    killAgents();
    // 1900 ms after the second start is still too early; the 100 ms added below make exactly 2000,
    // which is enough. The refused call in between must not restart the count.
    Clock::advance(1900);
    EnforcerProcess::ensureEnforcerRunning();
    QTest::qWait(300);
    EXPECT_TRUE(ChildProcesses::childrenWithArgument(kAgentArgument).isEmpty()) << "within 2 s of the last start";
    Clock::advance(100);
    EnforcerProcess::ensureEnforcerRunning();
    ASSERT_TRUE(QTest::qWaitFor([] { return ChildProcesses::childrenWithArgument(kAgentArgument).size() == 1; }, 5000));
}

TEST_F(EnforcerAgentProcessTest, AgentStartsNothingItself)
{
    // Gives this process the agent's own command line, the role in which ensureEnforcerRunning has
    // to do nothing. SetUp puts the window's arguments back for the next test.
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), kAgentArgument });
    EnforcerProcess::ensureEnforcerRunning();
    QTest::qWait(300);
    EXPECT_TRUE(ChildProcesses::childrenWithArgument(kAgentArgument).isEmpty());
}

TEST_F(EnforcerAgentProcessTest, ReplacedProgramHandsOverToANewAgent)
{
    // The agent runs from a copy, so the built program that other tests start is never replaced.
    const QString copy = copyOfProgram();
    QProcess* old = startAgent(copy);
    ASSERT_TRUE(waitForBeatFrom(old->processId()));

    QFile original(kProgram);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The bytes and permissions are the same as before, so the agent has to notice the new file
    // itself, not different content.
    replaceFile(copy, original.readAll(), QFileInfo(kProgram).permissions());

    ASSERT_TRUE(old->waitForFinished(15000));
    EXPECT_EQ(old->exitCode(), 0);
    EXPECT_TRUE(old->readAll().contains("App bundle updated on disk; handing over to updated enforcer"));
    // Read without waiting: by the time the old agent has exited, its successor must already be
    // writing the heartbeat and holding the lock, with no gap in blocking.
    const qint64 successor = heartbeatPid();
    EXPECT_NE(successor, old->processId());
    EXPECT_TRUE(EnforcerProcess::isEnforcerAlive());
    EXPECT_TRUE(lockIsHeld());
    // Comparing the whole list also rules out a second successor. The new agent is found here
    // because this process adopted it.
    EXPECT_EQ(ChildProcesses::childrenWithArgument(kAgentArgument), QList<qint64> { successor });
}

TEST_F(EnforcerAgentProcessTest, FailedHandOverKeepsTheOldAgentEnforcing)
{
    // Neither a file that cannot be run nor one that dies at once may take
    // blocking away.
    const struct {
        const char* name;
        QByteArray content;
        QFileDevice::Permissions permissions;
    } updates[] = {
        { "not executable", "not a program", QFileDevice::ReadOwner | QFileDevice::WriteOwner },
        { "exits at once", "#!/bin/sh\nexit 3\n",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner },
    };
    for (const auto& update : updates) {
        SCOPED_TRACE(update.name);
        const QString copy = copyOfProgram();
        QProcess* old = startAgent(copy);
        ASSERT_TRUE(waitForBeatFrom(old->processId()));
        replaceFile(copy, update.content, update.permissions);

        QByteArray log;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // readAll empties the buffer, so the pieces are collected; the message may arrive
                // split over two polls. The wait also ends if the agent exits, and the check after
                // it tells the two cases apart.
                log += old->readAll();
                return log.contains("this one keeps running") || old->state() != QProcess::Running;
            },
            15000))
            << log.toStdString();
        EXPECT_EQ(old->state(), QProcess::Running) << log.toStdString();
        EXPECT_TRUE(waitForBeatFrom(old->processId(), 3000));
        // The agent says it keeps running just before it takes the lock back,
        // and beats again only once it holds it: a probe of the lock before
        // that would look like another agent to it.
        const auto said = EnforcerProcess::readEnforcerPidFile();
        // A stamp different from the one just read proves a beat made after the message, so the
        // lock is back in the agent's hands before the probe below.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto beat = EnforcerProcess::readEnforcerPidFile();
                return beat && said && beat->stamp != said->stamp;
            },
            3000));
        EXPECT_TRUE(lockIsHeld());
        old->kill();
        old->waitForFinished();
        // Clears the path for the next round, whose copy would otherwise fail on the file left
        // here.
        QFile::remove(copy);
    }
}

TEST_F(EnforcerAgentProcessTest, UnderStrictModeADamagedStoreComesBackFromItsCopyAndTheBlockedAppDies)
{
    // Strict mode over a blocklisted app, set in the window.
    const BlocklistApp chat { QStringLiteral("org.example.Chat"), QStringLiteral("Chat"), QString() };
    // The rules are made through the engine in this process and then synchronized, because the
    // agent is a separate process and learns them from the store on disk.
    MacBlocklistManager::shared().setBlocked(chat, true);
    auto& engine = MacProtectionEngine::shared();
    ASSERT_EQ(engine.turnOnAppBlocking(), std::nullopt);
    engine.enableStrictMode(7);
    auto& store = platform::UserDefaults::standard();
    ASSERT_TRUE(store.synchronize());

    // An agent that opens the sound store keeps a copy of it and blocks. The
    // app runs first: an agent looks at what runs when it starts, so it finds
    // it whatever the machine is busy with.
    ASSERT_TRUE(QFile::remove(platform::UserDefaults::lastGoodCopyPath())) << "the test's own open made one";
    QProcess* app = launchApp(chat.id);
    QProcess* agent = startAgent();
    ASSERT_TRUE(dies(app)) << agent->readAll().toStdString();
    ASSERT_TRUE(QFileInfo::exists(platform::UserDefaults::lastGoodCopyPath()));
    stop(agent);
    ASSERT_TRUE(store.synchronize());
    const QString path = platform::Paths::defaultsDatabase();
    QFile storeFile(path);
    ASSERT_TRUE(storeFile.open(QIODevice::ReadOnly));
    const QByteArray sound = storeFile.readAll();
    storeFile.close();
    // The damages below cut at byte 4196 and overwrite bytes 4096 to 8191, so the file must have
    // at least two blocks of 4096 bytes.
    ASSERT_GE(sound.size(), 2 * 4096);
    QByteArray noise(sound.size(), '\0');
    // The fixed seed gives the same noise on every run. The count is in 32-bit words: 8192 bytes
    // take 2048 of them.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QByteArray overwrittenPage = sound;
    // Swaps 4096 bytes for as many others, so the size and the first block stay intact and the
    // damage lies deeper in the file.
    overwrittenPage.replace(4096, 4096, noise.left(4096));

    const struct {
        const char* name;
        QByteArray bytes;
    } damages[] = {
        { "emptied", QByteArray() },
        { "random bytes", noise },
        { "cut short", sound.left(4096 + 100) },
        { "a page overwritten", overwrittenPage },
    };
    // Each round damages the store again but leaves the last good copy alone, since the recovery
    // depends on it.
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // SQLite keeps recent changes in these side files. Left in place, they could be applied to
        // the damaged file and blur what is being tested.
        for (const char* suffix : { "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(storeFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        storeFile.write(damage.bytes);
        storeFile.close();

        // The app is up before the agent, as in the first run, so the agent's look at running
        // programs on its start can find it.
        app = launchApp(chat.id);
        agent = startAgent();
        EXPECT_TRUE(dies(app)) << "the blocked app kept running";
        QByteArray log;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Gathers the output across polls, since the line may have been printed before the
                // app died or may still be on its way.
                log += agent->readAll();
                return log.contains("settings from the last good copy of");
            },
            3000))
            << log.toStdString();
        // The agent has to be gone before the next round overwrites the store, or it could write
        // to the file in the middle of that.
        stop(agent);
    }
}

} // namespace
