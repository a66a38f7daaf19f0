/*
 * Checks the files through which the window and the background agent learn about each other: a
 * heartbeat with process id, time stamp and optional marks, an exclusive lock, and a fingerprint
 * taken from the executable. The liveness tests first fix the clock, write a heartbeat and, where
 * it matters, set the process arguments, then ask whether an agent is alive. Clock, arguments and
 * executable path are shared by the whole process, so each test has to establish the ones it
 * relies on before asking.
 */
#include "platform/EnforcerProcess.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using platform::Clock;
using platform::EnforcerProcess;

namespace {

// Starts each test as the window, with no agent flag among the arguments, and with an empty
// executable path, for which spawnEnforcer returns false.
class EnforcerProcessTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        EnforcerProcess::setExecutablePath(QString());
    }
    void TearDown() override
    {
        // Needed because a test may end with the agent flag still set, which would change how a
        // heartbeat with our own process id is judged.
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }

    // Takes raw text so that tests can write incomplete heartbeats. The folder is created first
    // because QSaveFile does not create it, and the file only appears under its final name at
    // commit. A failed ASSERT leaves this helper, not the calling test.
    static void writeHeartbeat(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(pidPath()).absolutePath());
        QSaveFile file(pidPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }
    static void writeHeartbeat(qint64 pid, double stamp)
    {
        // Fixed notation with three decimals is needed: the default format keeps six significant
        // digits and would turn 1799999994.1 into 1.8e+09. Here it becomes 1799999994.100.
        writeHeartbeat(QByteArray::number(pid) + '\n' + QByteArray::number(stamp, 'f', 3) + '\n');
    }
    static QString pidPath() { return EnforcerProcess::supportFilePath(QStringLiteral("enforcer.pid")); }
};

TEST_F(EnforcerProcessTest, HeartbeatTextIsReadByTheRules)
{
    struct Case {
        QByteArray text;
        qint32 pid; // 0: no heartbeat at all
        std::optional<double> stamp;
    };
    // A bad process id voids the whole heartbeat, while a bad or missing stamp only leaves the
    // stamp empty. Leading blank lines, surrounding blanks and a plus sign are accepted.
    // 99999999999 is refused because it exceeds the 32-bit limit of 2147483647.
    const Case cases[] = {
        { "123\n1700000000.25\n", 123, 1700000000.25 },
        { "123", 123, std::nullopt },
        { " \t123\t \n  17.5 \n", 123, 17.5 },
        { "\n\r\n42\r\n5\n", 42, 5.0 },
        { "+7\n1\n", 7, 1.0 },
        { "123\nsoon\n", 123, std::nullopt },
        { "0\n1\n", 0, std::nullopt },
        { "-5\n1\n", 0, std::nullopt },
        { "12a\n1\n", 0, std::nullopt },
        { "99999999999\n1\n", 0, std::nullopt },
        { "", 0, std::nullopt },
        { "\n\n", 0, std::nullopt },
        { "12\xff\n1\n", 0, std::nullopt },
    };
    for (const Case& c : cases) {
        const auto beat = EnforcerProcess::parseHeartbeat(c.text);
        SCOPED_TRACE(c.text.toStdString());
        if (c.pid == 0) {
            EXPECT_FALSE(beat);
            continue;
        }
        ASSERT_TRUE(beat);
        EXPECT_EQ(beat->pid, c.pid);
        EXPECT_EQ(beat->stamp, c.stamp);
    }
}

TEST_F(EnforcerProcessTest, HeartbeatCarriesWhatTheAgentCannotSeeAndWhatTheUserCouldDo)
{
    struct Case {
        bool seesWindows;
        QString setup;
        QString detail;
        QString readDetail; // as the window reads it back
    };
    // In the last row each line break character becomes one space, so "\r\n" leaves two spaces
    // before "end". The text stays on one line and seesWindows stays true.
    const Case cases[] = {
        { true, {}, {}, {} },
        { false, {}, {}, {} },
        { true, QStringLiteral("missing"), {}, {} },
        { false, QStringLiteral("error"), QStringLiteral("TypeError: x is undefined"),
            QStringLiteral("TypeError: x is undefined") },
        // A desktop's text cannot add lines of its own (a forged no-windows).
        { true, QStringLiteral("error"), QStringLiteral("bad\nno-windows\r\nend"),
            QStringLiteral("bad no-windows  end") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.toStdString() + " " + c.detail.toStdString());
        EnforcerProcess::writeEnforcerPidFile(c.seesWindows, c.setup, c.detail);
        const auto beat = EnforcerProcess::readEnforcerPidFile();
        ASSERT_TRUE(beat);
        EXPECT_EQ(beat->pid, ::getpid());
        EXPECT_EQ(beat->seesWindows, c.seesWindows);
        EXPECT_EQ(beat->frontAppSetup, c.setup);
        EXPECT_EQ(beat->frontAppDetail, c.readDetail);
    }
    // A heartbeat from before these marks reads as nothing to do.
    const auto old = EnforcerProcess::parseHeartbeat("12\n1\nno-windows\n");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->seesWindows);
    EXPECT_TRUE(old->frontAppSetup.isEmpty());
}

TEST_F(EnforcerProcessTest, WrittenHeartbeatNamesUsAndNow)
{
    // The fraction .125 is exactly one eighth, which a double holds without rounding, so the stamp
    // can be compared for equality below.
    Clock::setNow(QDateTime::fromMSecsSinceEpoch(1'700'000'000'125));
    EnforcerProcess::writeEnforcerPidFile();
    QFile file(pidPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // With default arguments no marks are written, so the file is exactly two lines.
    EXPECT_EQ(file.readAll(), QByteArray::number(::getpid()) + "\n1700000000.125\n");
    const auto beat = EnforcerProcess::readEnforcerPidFile();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->pid, ::getpid());
    EXPECT_EQ(beat->stamp, 1700000000.125);
}

TEST_F(EnforcerProcessTest, AliveMeansFreshBeatFromARunningProcess)
{
    // A separate process is needed because our own process id is judged by the arguments instead
    // of by the stamp.
    QProcess other;
    other.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(other.waitForStarted());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    Clock::setNow(now);
    const double t = 1'800'000'000.0;

    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive()); // no file
    const struct {
        double stamp;
        bool alive;
    } ages[] = { { t - 5.9, true }, { t - 6.0, false }, { t + 5.9, true }, { t + 6.0, false }, { t, true } };
    for (const auto& age : ages) {
        writeHeartbeat(other.processId(), age.stamp);
        EXPECT_EQ(EnforcerProcess::isEnforcerAlive(), age.alive) << age.stamp - t;
    }
    writeHeartbeat(QByteArray::number(other.processId()) + "\n");
    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive()) << "no stamp";

    // The stamp is fresh again, so only the ended process can make the answer false. Waiting for
    // it also reaps it, which keeps this case apart from the zombie test.
    writeHeartbeat(other.processId(), t);
    other.kill();
    other.waitForFinished();
    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive()) << "the process is gone";
}

TEST_F(EnforcerProcessTest, ZombieIsNotAnAgent)
{
    // The child leaves through _exit so that it does not run the exit handlers or flush the
    // buffers it copied from the test program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Give it time to exit while we deliberately do not reap it.
    for (int i = 0; i < 100 && EnforcerProcess::processExists(child); ++i)
        ::usleep(10000);
    // Signal 0 delivers nothing and only checks that the process id exists, which is still true
    // for a zombie. That is why a plain kill check could not tell it from a running agent. The
    // wait above lasts at most about one second.
    EXPECT_EQ(::kill(child, 0), 0) << "still a zombie";
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1'800'000'000));
    writeHeartbeat(child, 1'800'000'000.0);
    EXPECT_FALSE(EnforcerProcess::isEnforcerAlive());
    ::waitpid(child, nullptr, 0);
}

TEST_F(EnforcerProcessTest, OwnPidCountsOnlyInTheAgent)
{
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1'800'000'000));
    // Fresh or stale, with or without stamp: the window is never the agent.
    for (const QByteArray& text :
        { QByteArray::number(::getpid()) + "\n1800000000\n", QByteArray::number(::getpid()) + "\n" }) {
        writeHeartbeat(text);
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        EXPECT_FALSE(EnforcerProcess::isEnforcerAlive());
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QStringLiteral("--quorvanel-enforcer") });
        // For our own process id the agent flag alone decides; even the heartbeat without a stamp
        // counts as alive.
        EXPECT_TRUE(EnforcerProcess::isEnforcerAlive());
    }
}

TEST_F(EnforcerProcessTest, LockIsExclusiveCloseOnExecAndTellsOpenFailureApart)
{
    // Starts as true so that the check below proves the call itself cleared it.
    bool openFailed = true;
    const int first = EnforcerProcess::lockFile(QStringLiteral("enforcer.lock"), &openFailed);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(openFailed);
    // A program started through exec must not inherit the descriptor, as an inherited copy could
    // keep the lock held after this process has let go.
    EXPECT_TRUE(::fcntl(first, F_GETFD) & FD_CLOEXEC);
    struct stat st { };
    ASSERT_EQ(::fstat(first, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A second attempt is refused even within the same process. The result is -1 both here and
    // when opening fails, so openFailed is the only way to tell the two apart.
    EXPECT_EQ(EnforcerProcess::lockFile(QStringLiteral("enforcer.lock"), &openFailed), -1);
    EXPECT_FALSE(openFailed) << "held, not broken";
    EnforcerProcess::unlockFile(first);
    const int again = EnforcerProcess::lockFile(QStringLiteral("enforcer.lock"));
    EXPECT_GE(again, 0);
    EnforcerProcess::unlockFile(again);

    // The support folder is a file: nothing can be opened in it.
    const QString data = home() + QStringLiteral("/data");
    // A plain file in the folder's place makes opening fail for root as well, whom permission bits
    // would not stop.
    QDir(data).removeRecursively();
    QFile blocker(data);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(EnforcerProcess::lockFile(QStringLiteral("mainwindow.lock"), &openFailed), -1);
    EXPECT_TRUE(openFailed);
}

// There are three outcomes: an empty string without a path, the modification time in whole seconds
// for an existing file, and "0" when the path is set but the file is gone.
TEST_F(EnforcerProcessTest, FingerprintFollowsTheExecutableFile)
{
    EXPECT_EQ(EnforcerProcess::bundleFingerprint(), QString()) << "no executable, no fingerprint";
    const QString exe = home() + QStringLiteral("/quorvanel");
    QFile file(exe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EnforcerProcess::setExecutablePath(exe);
    // The members are access time and modification time, in that order. Setting them explicitly
    // gives a known value and makes the later change visible without waiting.
    struct utimbuf times {
        1'700'000'000, 1'700'000'000
    };
    ASSERT_EQ(::utime(QFile::encodeName(exe).constData(), &times), 0);
    const QString before = EnforcerProcess::bundleFingerprint();
    EXPECT_EQ(before, QStringLiteral("1700000000"));
    times.modtime = 1'700'000'100;
    ASSERT_EQ(::utime(QFile::encodeName(exe).constData(), &times), 0);
    EXPECT_NE(EnforcerProcess::bundleFingerprint(), before);
    QFile::remove(exe);
    EXPECT_EQ(EnforcerProcess::bundleFingerprint(), QStringLiteral("0"));
}

// Relies on SetUp having cleared the executable path.
TEST_F(EnforcerProcessTest, NothingIsSpawnedWithoutAnExecutable) { EXPECT_FALSE(EnforcerProcess::spawnEnforcer()); }

} // namespace
