// The real agent and the window's settings store on storage that refuses
// writes: a read-only bind mount over the support folder, and a small tmpfs
// filled to the last byte. Each runs in a private mount namespace of its own
// (unshare -m), so nothing is left mounted whatever the outcome.
#include "ChildProcesses.h"

#include "enforcement/EnforcerOffWarning.h"
#include "engine/BlocklistApp.h"
#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/EnforcerProcess.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <unistd.h>

using platform::EnforcerProcess;
using platform::UserDefaults;

namespace {

const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);
const QString kAgentArgument = QStringLiteral("--quorvanel-enforcer");
const char* kChildVariable = "QV_FULL_DISK_CHILD";

// Runs `command` with its arguments in a new mount namespace where `setUp`
// (a shell line, given the folder as $1) has run first.
QStringList inPrivateMounts(const QString& setUp, const QString& folder, const QStringList& command)
{
    return QStringList { QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
        QStringLiteral("/bin/sh"), QStringLiteral("-c"), setUp + QStringLiteral(" && shift && exec \"$@\""),
        QStringLiteral("sh"), folder }
    + command;
}

std::optional<QString> skipReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root for its mounts");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare (util-linux) is not installed");
    return std::nullopt;
}

class EnforcerAgentStorageRootTest : public testsupport::IsolatedHome {
protected:
    // This process only writes the rules; the agent under test blocks.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (const auto why = skipReason())
            GTEST_SKIP() << why->toStdString();
        ChildProcesses::becomeSubreaper();
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    }
    void TearDown() override
    {
        ChildProcesses::killAndReapAll();
        IsolatedHome::TearDown();
    }
};

TEST_F(EnforcerAgentStorageRootTest, AnAgentThatCannotTakeItsLockFailsAndTellsTheWindowWhy)
{
    // The support folder read-only, as a read-only home makes it.
    const QString folder = platform::Paths::supportDirectory();
    QProcess agent;
    agent.setProcessEnvironment(testsupport::childEnvironment(home()));
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(QStringLiteral("unshare"),
        inPrivateMounts(QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""), folder,
            { kProgram, kAgentArgument }));
    ASSERT_TRUE(agent.waitForFinished(30000));
    const QByteArray log = agent.readAll();
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(agent.exitCode(), 0) << "a service manager restarts only an agent that failed";
    const QString cause = QStringLiteral("cannot open %1/enforcer.lock: Read-only file system").arg(folder);
    EXPECT_TRUE(log.contains("The enforcer cannot start: " + cause.toUtf8())) << log.toStdString();

    // The window reads the cause from the runtime folder and shows it.
    EXPECT_EQ(EnforcerProcess::readAgentFailure(), cause);
    UserDefaults::standard().setBool(QStringLiteral("mac.enforcer.loginItemWanted"), true);
    enforcement::EnforcerOffWarning::Inputs inputs;
    inputs.status = [] { return platform::ServiceManagement::Status::Enabled; };
    inputs.needsEnforcerAgent = true;
    EXPECT_EQ(enforcement::EnforcerOffWarning::enforcerLoginItemWarning(inputs),
        enforcement::EnforcerOffWarning::agentFailedText(cause));

    // A lock another agent holds is no failure: that one leaves quietly.
    QProcess first;
    first.setProcessEnvironment(testsupport::childEnvironment(home()));
    first.start(kProgram, { kAgentArgument });
    ASSERT_TRUE(QTest::qWaitFor([] { return EnforcerProcess::isEnforcerAlive(); }, 15000));
    EXPECT_EQ(EnforcerProcess::readAgentFailure(), std::nullopt) << "an agent that starts clears the cause";
    QByteArray second;
    EXPECT_EQ(testsupport::runProcess(kProgram, { kAgentArgument }, 15000, &second), 0) << second.toStdString();
    EXPECT_EQ(EnforcerProcess::readAgentFailure(), std::nullopt);
    EXPECT_EQ(enforcement::EnforcerOffWarning::enforcerLoginItemWarning(inputs), std::nullopt);
    first.kill();
    first.waitForFinished();
}

// The parent half: runs the child half below on a 8 MB tmpfs of its own.
TEST_F(EnforcerAgentStorageRootTest, OnAFullDiskTheAgentBlocksAndTheWindowKeepsItsChangesUntilThereIsRoom)
{
    QProcess child;
    QProcessEnvironment environment = testsupport::childEnvironment(home());
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
        inPrivateMounts(QStringLiteral("mount -t tmpfs -o size=8m,mode=0700 quorvanel-full \"$1\""),
            platform::Paths::supportDirectory(),
            { testsupport::selfExecutable(), QStringLiteral("--gtest_filter=FullDiskChild.*") }));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Fills the file system of `folder` to the last byte; removing the file
// returned gives the room back.
QString fillDisk(const QString& folder)
{
    const QString path = folder + QStringLiteral("/filler");
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return {};
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) { }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1 && filler.flush()) { }
    return path;
}

// Counts the store's lines about one failing write, however often it fails.
int s_cannotWrite = 0;
QtMessageHandler s_previousHandler = nullptr;
void countCannotWrite(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Cannot write")) && message.contains(QLatin1String("the disk is full")))
        ++s_cannotWrite;
    s_previousHandler(type, context, message);
}

// The child half, inside the namespace: the test is the window.
TEST(FullDiskChild, WindowAndAgentOnAFullDisk)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs only inside the namespace its parent test makes";
    // This process is the window; the agent it starts blocks.
    testsupport::StandInHooks standIns;
    ChildProcesses::becomeSubreaper();
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
    auto& store = UserDefaults::standard();
    store.reopen();
    ASSERT_TRUE(store.isOpen()) << store.errorString().toStdString();
    s_previousHandler = qInstallMessageHandler(countCannotWrite);
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });

    const BlocklistApp chat { QStringLiteral("org.example.Chat"), QStringLiteral("Chat"), QString() };
    // What the user adds to the blocklist while the disk is full, one per episode.
    const BlocklistApp added[] = { { QStringLiteral("org.example.Game"), QStringLiteral("Game"), QString() },
        { QStringLiteral("org.example.Video"), QStringLiteral("Video"), QString() } };
    MacBlocklistManager::shared().setBlocked(chat, true);
    ASSERT_EQ(MacProtectionEngine::shared().turnOnAppBlocking(), std::nullopt);
    std::vector<std::unique_ptr<QProcess>> processes;
    const auto start = [&](const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(env);
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start(program, arguments);
        EXPECT_TRUE(processes.back()->waitForStarted());
        return processes.back().get();
    };
    const auto launchApp = [&](const QString& id) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_ENTRY"), QStringLiteral("/nowhere/") + id + QStringLiteral(".desktop"));
        return start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; "
                               "exec sleep 600") },
            env);
    };
    const auto dies
        = [](QProcess* p) { return QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, 10000); };
    QProcess* agent = start(kProgram, { kAgentArgument }, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(QTest::qWaitFor([] { return EnforcerProcess::isEnforcerAlive(); }, 15000));

    QSignalSpy problem(&store, &UserDefaults::writeProblemChanged);
    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        const QString filler = fillDisk(platform::Paths::supportDirectory());
        ASSERT_FALSE(filler.isEmpty());
        // A change bigger than the room the store's log already has, then
        // the user's own: both wait in memory and read back as made.
        store.setData(QStringLiteral("test.large"), QByteArray(1024 * 1024, char('a' + episode)));
        MacBlocklistManager::shared().setBlocked(added[episode], true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.writeProblem().isEmpty(); }, 2000));
        EXPECT_EQ(store.writeProblem(), QStringLiteral("the disk is full"));
        EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains(added[episode].id));
        EXPECT_EQ(store.dataForKey(QStringLiteral("test.large")).front(), char('a' + episode));
        // Told once per cause, however many writes fail and however often
        // the disk fills up again.
        MacBlocklistManager::shared().setBlocked(chat, true);
        EXPECT_EQ(s_cannotWrite, 1);

        // The agent keeps blocking on a full disk.
        EXPECT_TRUE(dies(launchApp(chat.id))) << "the blocked app kept running";

        // Room again: the kept changes are written within a retry.
        ASSERT_TRUE(QFile::remove(filler));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return store.writeProblem().isEmpty(); }, UserDefaults::kRetryWritesMsecs + 3000));
        store.reopen();
        EXPECT_EQ(store.dataForKey(QStringLiteral("test.large")).front(), char('a' + episode));
        MacBlocklistManager::shared().load();
        EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains(added[episode].id));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return problem.count() >= 4; }, 1000))
        << "the window is told when it starts and when it ends: " << problem.count();
    agent->kill();
    agent->waitForFinished();
}

} // namespace
