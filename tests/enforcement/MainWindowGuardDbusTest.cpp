// The single-window guard with real launches of the program on the test's
// session bus.
#include "enforcement/MainWindowGuard.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/ProcessInfo.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using enforcement::MainWindowGuard;

namespace {

// Exercises the single-window guard by taking the primary role in the test process, then launching
// the built program as a child in the same home. The guard learns its role from the arguments held
// by ProcessInfo, not from the argv it is handed, so the fixture sets a window's arguments before
// a test and restores them after it. The child is judged from outside, by its exit, the
// notifications it posts and the text it prints.
const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);

class MainWindowGuardDbusTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        ASSERT_TRUE(platform::DistributedNotificationCenter::shared().isConnected()) << "needs a session bus";
    }
    void TearDown() override
    {
        // The lock belongs to the process rather than to the fixture, so it is given up here,
        // before the home goes; held on, it could reach into the next test.
        MainWindowGuard::releaseLock();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }
    static MainWindowGuard::Outcome guard()
    {
        // A writable array and a null-terminated argv, the shape main receives; a string literal
        // could not be passed as char*.
        char name[] = "quorvanel";
        char* argv[] = { name, nullptr };
        return MainWindowGuard::ensureSingleMainWindow(1, argv);
    }
};

TEST_F(MainWindowGuardDbusTest, SecondLaunchAsksTheFirstToComeForwardAndEnds)
{
    ASSERT_EQ(guard(), MainWindowGuard::Outcome::Primary);
    int focused = 0;
    QObject context;
    MainWindowGuard::installFocusObserver(&context, [&] { ++focused; });
    // Listening starts before the child does, so a notification sent early in its start-up is not
    // missed.
    QSignalSpy posted(
        &platform::DistributedNotificationCenter::shared(), &platform::DistributedNotificationCenter::posted);

    QProcess second;
    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(kProgram, {});
    ASSERT_TRUE(second.waitForStarted());
    const qint64 secondPid = second.processId();
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second window must not start";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // Other tests may share the bus: look only at what the second launch sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused >= 1; }, 5000));
    // The wait above ends at the first notification. This pause gives a second one time to arrive,
    // so the exact count below can catch a repeat.
    QTest::qWait(200);
    int fromSecond = 0;
    for (const QList<QVariant>& post : posted) {
        // The second argument of the signal carries the sender's pid as text, which tells this
        // launch from others.
        if (post.at(1).toString() == QString::number(secondPid)) {
            ++fromSecond;
            EXPECT_EQ(post.at(0).toString(), QStringLiteral("com.trevanholt.Quorvanel.macFocusMainWindow"));
        }
    }
    EXPECT_EQ(fromSecond, 1);
}

TEST_F(MainWindowGuardDbusTest, GuardLeavesAgentAndHelperAlone)
{
    for (const char* role : { "--quorvanel-enforcer", "--quorvanel-hosts-helper" }) {
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QString::fromLatin1(role) });
        EXPECT_EQ(guard(), MainWindowGuard::Outcome::NotWindowRole) << role;
        EXPECT_EQ(MainWindowGuard::lockDescriptor(), -1);
    }
}

TEST_F(MainWindowGuardDbusTest, UnopenableLockFileStartsTheWindowWithAWord)
{
    // The support folder is a file, so the lock file cannot even be created.
    QDir(home() + QStringLiteral("/data")).removeRecursively();
    QFile blocker(home() + QStringLiteral("/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(guard(), MainWindowGuard::Outcome::LockUnavailable);
    EXPECT_TRUE(MainWindowGuard::lastError().contains(QStringLiteral("mainwindow.lock")));

    QProcess window;
    QProcessEnvironment env = testsupport::childEnvironment(home());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(kProgram, {});
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Output is gathered across polls because the message may come in pieces. The wait
            // also ends when the program exits, so an early death fails at once instead of after
            // ten seconds.
            output += window.readAll();
            return output.contains("starting without the single-window check")
                || window.state() == QProcess::NotRunning;
        },
        10000));
    EXPECT_TRUE(output.contains("mainwindow.lock")) << output.toStdString();
    QTest::qWait(500);
    EXPECT_EQ(window.state(), QProcess::Running) << "the window starts anyway";
    window.kill();
    window.waitForFinished();
}

} // namespace
