/*
 * Tests of the platform layer against real files, environment variables, signals and child
 * processes. Files go under the fixture's home(), so nothing depends on the tester's own folders.
 * Two tests start this same executable again: an environment variable gives the child its role, a
 * gtest filter picks the one test it runs, and the parent judges it by exit code or output. The
 * extension manager is shared between calls, so its test swaps in hooks that record commands,
 * steps through several hosts in a fixed order and clears the hooks in its last lines.
 */
#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/GraphicsDevice.h"
#include "platform/InstallLocation.h"
#include "platform/JsonDate.h"
#include "platform/Keychain.h"
#include "platform/NextEmission.h"
#include "platform/Paths.h"
#include "platform/ProgramRunner.h"
#include "platform/SystemExtensionManager.h"
#include "platform/TerminationSignals.h"
#include "platform/Workspace.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

class PlatformTest : public testsupport::IsolatedHome { };

TEST_F(PlatformTest, EveryPathLivesUnderQuorvanelHome)
{
    // This compares plain strings, so both sides must spell the home folder alike; a link resolved
    // on one side only would fail here.
    for (const QString& p : { Paths::configDirectory(), Paths::supportDirectory(), Paths::appGroupContainer(),
             Paths::keychainDirectory(), Paths::runtimeDirectory(), Paths::defaultsDatabase() })
        EXPECT_TRUE(p.startsWith(home())) << p.toStdString();
    EXPECT_TRUE(Paths::appGroupContainer().endsWith("/group.com.quorvanel.shared"));
}

TEST_F(PlatformTest, SystemdUnitNamesGiveDesktopIds)
{
    const struct {
        const char* unit;
        // Candidates in order, longest first, and the comparison below is order-sensitive. In the
        // first case the launcher "gnome" is dropped, \x2d turns back into '-', and
        // "google-chrome-4242" comes before "google-chrome" with the number cut off. Units without
        // the "app-" start give an empty list.
        QStringList ids;
    } cases[] = {
        { "app-gnome-google\\x2dchrome-4242.scope", { "google-chrome-4242", "google-chrome" } },
        { "app-org.example.Viewer-3b1c.scope", { "org.example.Viewer-3b1c", "org.example.Viewer" } },
        { "app-kde-org.kde.dolphin-1234.scope", { "org.kde.dolphin-1234", "org.kde.dolphin" } },
        { "app-flatpak-org.example.Tool-99.scope", { "org.example.Tool-99", "org.example.Tool" } },
        { "app-org.example.Mail@autostart.service", { "org.example.Mail" } },
        { "app-dbus-:1.2-org.example.Files@0.service", { "org.example.Files" } },
        // Bytes other than '-' come escaped too; the launcher alone is no id.
        { "app-caf\\xc3\\xa9\\x20bar-1.scope", { "caf\u00e9 bar-1", "caf\u00e9 bar" } },
        { "app-gnome.scope", { "gnome" } },
        { "app-bad\\xZZ-1.scope", { "bad\\xZZ-1", "bad\\xZZ" } },
        { "session-2.scope", {} },
        { "user@1000.service", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workspace::desktopIdsForUnit(QString::fromUtf8(c.unit)), c.ids) << c.unit;
}

TEST_F(PlatformTest, ClockCanBeFrozenAndAdvanced)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    Clock::setNow(t);
    EXPECT_EQ(Clock::now(), t);
    // The step is in milliseconds: after 1500, a target 10 s past t is 10000 - 1500 = 8500 ms
    // away.
    Clock::advance(1500);
    EXPECT_EQ(Clock::now(), t.addMSecs(1500));
    EXPECT_EQ(Clock::msecsUntil(t.addSecs(10)), 8500);
    // t now lies 1500 ms in the past, and the answer is 0 rather than -1500.
    EXPECT_EQ(Clock::msecsUntil(t), 0);
    // 500 years is about 1.6e13 ms, far beyond an int, so the result stops at INT_MAX instead of
    // wrapping round to a wrong or negative delay.
    EXPECT_EQ(Clock::msecsUntil(t.addYears(500)), INT_MAX);
}

// A signal emitted twice before the loop turns resumes the waiting
// coroutine once; the second emission finds nothing of a wait that has
// ended (a queued resumption of it ran on freed memory).
TEST_F(PlatformTest, AWaitForASignalEndsOnceHoweverOftenItComes)
{
    QObject sender;
    int resumed = 0;
    // The captures live in this closure, not in the coroutine frame, so the lambda must stay a
    // named local that outlives the task. Calling a temporary would leave the resumed body with
    // dangling references.
    auto wait = [&]() -> QCoro::Task<> {
        co_await nextEmission(&sender, &QObject::objectNameChanged);
        ++resumed;
    };
    // A QCoro task runs at once up to its first suspension, so the wait is already listening when
    // the names change below.
    auto task = wait();
    sender.setObjectName(QStringLiteral("first"));
    // Each name differs from the one before because setObjectName emits objectNameChanged only on
    // a real change.
    sender.setObjectName(QStringLiteral("second"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return resumed > 0; }));
    // The wait above stops at the first resumption; the extra turns of the loop give a second one
    // time to show up in the count.
    testsupport::settle(50);
    EXPECT_EQ(resumed, 1);
    sender.setObjectName(QStringLiteral("third"));
    testsupport::settle(50);
    EXPECT_EQ(resumed, 1);
}

TEST_F(PlatformTest, JsonDatesCountFrom2001)
{
    // 978307200 is 2001-01-01 00:00:00 UTC in Unix seconds, the zero of the JSON scale, so the
    // number 60.0 below means one minute past midnight that day.
    const QDateTime ref = QDateTime::fromSecsSinceEpoch(978307200, Qt::UTC);
    EXPECT_EQ(JsonDate::toReferenceSeconds(ref), 0.0);
    EXPECT_EQ(JsonDate::fromJson(QJsonValue(60.0)), ref.addSecs(60));
    // A number inside a string is not converted; the result holds no value.
    EXPECT_FALSE(JsonDate::fromJson(QJsonValue("60")));
    // 1e300 seconds fits no date, yet the result must hold a value and that value must be a valid
    // QDateTime.
    EXPECT_TRUE(JsonDate::fromJson(QJsonValue(1e300))->isValid());
}

TEST_F(PlatformTest, FileKeychainKeepsItemsPrivate)
{
    // The mode checks below look at files on disk, so the test stops here if another backend is in
    // use.
    ASSERT_EQ(Keychain::backend(), Keychain::Backend::File);
    EXPECT_FALSE(Keychain::read("svc", "acct"));
    ASSERT_TRUE(Keychain::write("svc", "acct", QByteArray(8, '\x01')));
    EXPECT_EQ(Keychain::read("svc", "acct"), QByteArray(8, '\x01'));
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky, so one extra bit of either kind fails the comparison.
    auto mode = [](const QString& path) {
        struct stat st { };
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(Keychain::itemPath("svc", "acct")), 0600u);
    EXPECT_EQ(mode(Paths::keychainDirectory()), 0700u);
    // Path-like account names stay inside the folder.
    EXPECT_TRUE(Keychain::itemPath("../..", "../../etc/passwd").startsWith(Paths::keychainDirectory() + "/"));
    EXPECT_TRUE(Keychain::remove("svc", "acct"));
    EXPECT_FALSE(Keychain::read("svc", "acct"));
}

TEST_F(PlatformTest, FileLockIsExclusiveAcrossProcessesAndNotInherited)
{
    const QString path = home() + "/test.lock";
    // Only the child started below enters here. It leaves through std::exit, so it never goes on
    // to start children of its own. Codes 3 and 4 differ from gtest's usual 0 and 1, which keeps a
    // child that never reached the lock from passing for an answer.
    if (qEnvironmentVariableIsSet("QV_LOCK_CHILD")) {
        FileLock lock(qEnvironmentVariable("QV_LOCK_CHILD"));
        std::exit(lock.tryLock() == FileLock::Result::Busy ? 3 : 4);
    }
    FileLock lock(path);
    ASSERT_EQ(lock.tryLock(), FileLock::Result::Acquired);
    // With close-on-exec set, a program started while the lock is held does not receive the open
    // descriptor and cannot keep the lock file open.
    EXPECT_TRUE(fcntl(lock.fileDescriptor(), F_GETFD) & FD_CLOEXEC);

    // Runs this test again in a new process and returns its verdict on the lock: 3 for busy, 4 for
    // anything else. The path travels in the variable, so the child tries the parent's file and
    // not one under its own home(). The filter has to follow any renaming of this test.
    auto childResult = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_LOCK_CHILD", path);
        p.setProcessEnvironment(env);
        p.start(testsupport::selfExecutable(),
            { "--gtest_filter=PlatformTest.FileLockIsExclusiveAcrossProcessesAndNotInherited" });
        p.waitForFinished(30000);
        return p.exitCode();
    };
    EXPECT_EQ(childResult(), 3);
    lock.unlock();
    EXPECT_EQ(childResult(), 4);

    // The parent folder does not exist, so the lock file cannot be made. That must read as Failed
    // with a message, not as Busy, which would suggest another holder.
    FileLock broken(home() + "/missing-folder/x.lock");
    EXPECT_EQ(broken.tryLock(), FileLock::Result::Failed);
    EXPECT_FALSE(broken.errorString().isEmpty());
}

TEST_F(PlatformTest, InstalledMeansBelowThePrefixOrTheCopyInTheUserProgramFolder)
{
    // The program folder is expected to follow HOME, so HOME points at the test folder until the
    // last line puts the old value back.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home()));
    const QString prefix = InstallLocation::prefix();
    const QString userBin = InstallLocation::userProgramFolder();
    EXPECT_EQ(userBin, home() + "/.local/bin");
    struct Case {
        QString path;
        bool installed;
    };
    // Appending "2" to the prefix catches a bare string comparison: with a prefix of /opt/q, the
    // path /opt/q2/bin/quorvanel starts with the same letters but lies in a neighbouring folder.
    // The ".." case leaves the prefix once it is resolved. Both count as installed only when the
    // prefix is "/", since every absolute path lies below that. In the user's program folder only
    // the direct entry counts, not one in a subfolder, and relative or empty paths never do.
    const Case cases[] = {
        { prefix + "/bin/quorvanel", true },
        { prefix + "/libexec/quorvanel/quorvanel-content-filter", true },
        { prefix + "2/bin/quorvanel", prefix == "/" },
        { prefix + "/../quorvanel-elsewhere/bin/quorvanel", prefix == "/" },
        { userBin + "/quorvanel", true },
        { userBin + "/tools/quorvanel", false },
        { home() + "/.local/lib/quorvanel", false },
        { "bin/quorvanel", false },
        { QString(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallLocation::isInstallPath(c.path), c.installed) << c.path.toStdString();

    // /proc/self/exe names the resolved file, also when ~/.local/bin is a link.
    ASSERT_TRUE(QDir().mkpath(home() + "/programs"));
    // Only .local is made, not .local/bin: QFile::link does not replace an existing entry, so the
    // name has to be free for the link.
    ASSERT_TRUE(QDir().mkpath(home() + "/.local"));
    ASSERT_TRUE(QFile::link(home() + "/programs", userBin));
    EXPECT_TRUE(InstallLocation::isInstallPath(home() + "/programs/quorvanel"));

    // This test runs from a build tree: never installed, wherever it claims to be.
    EXPECT_TRUE(InstallLocation::isDevelopmentRun());
    // The path alone would pass isInstallPath, as the first case in the table shows; being a
    // development run overrides it.
    EXPECT_FALSE(InstallLocation::isInstalled(prefix + "/bin/quorvanel"));
    qputenv("HOME", savedHome);
}

TEST_F(PlatformTest, OnlyFilesThatRootAloneCanChangeAreSafeForRoot)
{
    QString reason;
    // Where the system's files do not show up as root's, as in some containers, this positive case
    // would say nothing and is left out.
    if (QFileInfo(QStringLiteral("/usr/bin/env")).ownerId() == 0) {
        EXPECT_TRUE(InstallLocation::isSafeForRoot(QStringLiteral("/usr/bin/env"), &reason)) << qPrintable(reason);
    }
    const QString unsafe = home() + "/quorvanel";
    QFile file(unsafe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(unsafe).constData(), 0644);
    ::chmod(QFile::encodeName(home()).constData(), 0777);
    // The file itself is 0644, but its folder is 0777, so anyone could put another file in its
    // place. The reason has to name a path under home().
    EXPECT_FALSE(InstallLocation::isSafeForRoot(unsafe, &reason));
    EXPECT_TRUE(reason.contains(home())) << qPrintable(reason);
    EXPECT_FALSE(InstallLocation::isSafeForRoot(home() + "/absent", &reason));
    EXPECT_TRUE(reason.contains("does not exist")) << qPrintable(reason);

    // The file's own owner and mode count, not only its folders'. That needs
    // a folder chain only root can write, made by root.
    const QString base = QCoreApplication::applicationDirPath();
    // The cases below change one property at a time, which proves something only if every folder
    // above already passes. The checks before this point have run by then, even when the test
    // reports itself skipped.
    if (::geteuid() != 0 || !InstallLocation::isSafeForRoot(base, &reason))
        GTEST_SKIP() << "needs root and a build folder only root can change";
    QTemporaryDir safeDir(base + "/safe-XXXXXX");
    ASSERT_TRUE(safeDir.isValid());
    const QString safe = safeDir.path() + "/unit.service";
    QFile safeFile(safe);
    ASSERT_TRUE(safeFile.open(QIODevice::WriteOnly));
    safeFile.close();
    const QByteArray safeName = QFile::encodeName(safe);
    ::chmod(safeName.constData(), 0644);
    // The baseline: root's file with mode 0644 in root's folder is accepted, so each refusal that
    // follows comes from the single change made before it.
    EXPECT_TRUE(InstallLocation::isSafeForRoot(safe, &reason)) << qPrintable(reason);
    // 0664 adds write for the group and 0646 adds write for others; either one alone must be
    // enough for a refusal.
    for (const mode_t mode : { 0664, 0646 }) {
        ::chmod(safeName.constData(), mode);
        EXPECT_FALSE(InstallLocation::isSafeForRoot(safe, &reason)) << std::oct << mode;
    }
    ::chmod(safeName.constData(), 0644);
    // The mode is back at 0644, so only the owner differs now. Ownership returns to root before
    // the folder's mode is tried.
    ASSERT_EQ(::chown(safeName.constData(), 65534, 65534), 0);
    EXPECT_FALSE(InstallLocation::isSafeForRoot(safe, &reason));
    ASSERT_EQ(::chown(safeName.constData(), 0, 0), 0);
    ::chmod(QFile::encodeName(safeDir.path()).constData(), 0770);
    EXPECT_FALSE(InstallLocation::isSafeForRoot(safe, &reason));
    ::chmod(QFile::encodeName(safeDir.path()).constData(), 0700);

    // Links are judged by what they lead to.
    ASSERT_TRUE(QFile::link(unsafe, safeDir.path() + "/to-unsafe"));
    EXPECT_FALSE(InstallLocation::isSafeForRoot(safeDir.path() + "/to-unsafe", &reason));
    // The link sits in home(), which is still 0777, and is accepted all the same because the file
    // it leads to and that file's folders pass.
    ASSERT_TRUE(QFile::link(safe, home() + "/to-safe"));
    EXPECT_TRUE(InstallLocation::isSafeForRoot(home() + "/to-safe", &reason)) << qPrintable(reason);
}

TEST_F(PlatformTest, FilterUnitComesFromThePrefixAndIsRefusedWhenOthersCanChangeIt)
{
    // The runner, unit file, unit check and host set on this shared object stay in force from one
    // section to the next, so the order of the sections matters, and the last four lines have to
    // clear them for later users.
    auto& manager = SystemExtensionManager::shared();
    // Not from beside the running program: a copy in ~/.local/bin would look
    // in ~/.local/lib, which the user owns.
    EXPECT_EQ(manager.unitFile(), InstallLocation::prefix() + "/lib/systemd/system/quorvanel-content-filter.service");

    // Counts commands instead of running them. It must still be 0 after the refusal, which shows
    // that the unit is checked before anything is started.
    int runs = 0;
    manager.setRunner([&runs](const QString&, const QStringList&) {
        ++runs;
        return SystemExtensionManager::CommandResult { true, 0, {}, {}, {} };
    });
    const QString unit = home() + "/quorvanel-content-filter.service";
    QFile file(unit);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(unit).constData(), 0666);
    manager.setUnitFile(unit);
    const auto refused = QCoro::waitFor(manager.activate());
    EXPECT_EQ(refused.outcome, SystemExtensionManager::Outcome::Failed);
    EXPECT_EQ(refused.errorCode, SystemExtensionManager::ExtensionNotFound);
    EXPECT_TRUE(refused.errorDetail.contains(unit)) << qPrintable(refused.errorDetail);
    EXPECT_EQ(runs, 0);
    // A refusal also has to end the activation, or the ones that follow would find one still under
    // way.
    EXPECT_FALSE(manager.isActivationInProgress());

    // The answers of pkexec: a dismissed prompt is a cancel, 127 no
    // authorisation.
    manager.setUnitCheck([](const QString&, QString*) { return true; });
    // The unit check now always agrees, so the 0666 unit no longer stops the run and the exit code
    // alone decides. With a default Host the command goes through pkexec, as the expected argv
    // shows.
    manager.setHostForTesting(SystemExtensionManager::Host {});
    struct Case {
        int exitCode;
        SystemExtensionManager::Outcome outcome;
        int errorCode;
    };
    const Case cases[] = {
        { 0, SystemExtensionManager::Outcome::Completed, SystemExtensionManager::NoError },
        { 126, SystemExtensionManager::Outcome::Failed, SystemExtensionManager::RequestCanceled },
        { 127, SystemExtensionManager::Outcome::NeedsUserApproval, SystemExtensionManager::AuthorizationRequired },
        { 1, SystemExtensionManager::Outcome::Failed, SystemExtensionManager::UnknownError },
    };
    for (const Case& c : cases) {
        QStringList argv;
        // The runner refers to this iteration's argv and c. It must be replaced before any command
        // runs after the iteration ends, which the next round or the section after the loop does.
        manager.setRunner([&argv, &c](const QString& program, const QStringList& arguments) {
            argv = QStringList { program } + arguments;
            return SystemExtensionManager::CommandResult { true, c.exitCode, {}, {}, {} };
        });
        const auto result = QCoro::waitFor(manager.activate());
        EXPECT_EQ(result.outcome, c.outcome) << c.exitCode;
        EXPECT_EQ(result.errorCode, c.errorCode) << c.exitCode;
        // The unit is passed by its resolved path. The test resolves it as well, since home()
        // itself may lead through a link.
        EXPECT_EQ(argv,
            QStringList(
                { platform::ProgramRunner::systemProgram("pkexec"), platform::ProgramRunner::systemProgram("systemctl"),
                    "enable", "--now", QFileInfo(unit).canonicalFilePath() }));
        EXPECT_TRUE(argv.at(0).startsWith('/') && argv.at(1).startsWith('/')) << qPrintable(argv.join(' '));
    }
    // pkexec's own words travel with its failure; when they say nobody can
    // ask for the password, the computer lacks an authority from then on.
    manager.setRunner([](const QString&, const QStringList&) {
        return SystemExtensionManager::CommandResult { true, 127, {},
            "Error getting authority: Error initializing authority: Could not connect", {} };
    });
    // The loop has already seen a 127, but without any words from pkexec, and the host still has
    // no problem: it takes the message to record a missing authority, not the code alone.
    EXPECT_EQ(manager.hostProblem(), SystemExtensionManager::HostProblem::None);
    const auto noAuthority = QCoro::waitFor(manager.activate());
    // The tool's error text comes back with the name of the program that spoke in front of it.
    EXPECT_EQ(noAuthority.toolMessage,
        QStringLiteral("pkexec: Error getting authority: Error initializing authority: Could not connect"));
    EXPECT_EQ(manager.hostProblem(), SystemExtensionManager::HostProblem::NoAuthority);

    // Root needs no prompt: systemctl runs itself, by its absolute path.
    manager.setHostForTesting(SystemExtensionManager::Host { true, false, true, true });
    QStringList rootArgv;
    manager.setRunner([&rootArgv](const QString& program, const QStringList& arguments) {
        rootArgv = QStringList { program } + arguments;
        return SystemExtensionManager::CommandResult { true, 0, {}, {}, {} };
    });
    EXPECT_EQ(QCoro::waitFor(manager.activate()).outcome, SystemExtensionManager::Outcome::Completed);
    EXPECT_EQ(rootArgv,
        QStringList({ platform::ProgramRunner::systemProgram("systemctl"), "enable", "--now",
            QFileInfo(unit).canonicalFilePath() }));
    EXPECT_EQ(manager.hostProblem(), SystemExtensionManager::HostProblem::None) << "root needs no authority";

    // Starting a stopped service names the unit, never a path; as root
    // without a prompt, else through pkexec. A refusal carries systemd's
    // own words, named as systemctl's.
    EXPECT_EQ(QCoro::waitFor(manager.startService()).outcome, SystemExtensionManager::Outcome::Completed);
    const QString systemctl = platform::ProgramRunner::systemProgram("systemctl");
    // The runner from the root activation is still in place, so rootArgv now holds the start
    // command in place of the enable one.
    EXPECT_EQ(rootArgv, QStringList({ systemctl, "start", SystemExtensionManager::kServiceName }));
    manager.setHostForTesting(SystemExtensionManager::Host {});
    manager.setRunner([&rootArgv](const QString& program, const QStringList& arguments) {
        rootArgv = QStringList { program } + arguments;
        return SystemExtensionManager::CommandResult { true, 1, {},
            "Job for quorvanel-content-filter.service failed because the control process exited with error code.", {} };
    });
    // Here pkexec did its part and passed on the exit code 1 of the command it ran, so the words
    // are credited to systemctl, unlike the 127 above, which was pkexec's own failure.
    const auto refusedStart = QCoro::waitFor(manager.startService());
    EXPECT_EQ(rootArgv,
        QStringList({ platform::ProgramRunner::systemProgram("pkexec"), systemctl, "start",
            SystemExtensionManager::kServiceName }));
    EXPECT_EQ(refusedStart.outcome, SystemExtensionManager::Outcome::Failed);
    EXPECT_EQ(refusedStart.toolMessage,
        QStringLiteral("systemctl: Job for quorvanel-content-filter.service failed because the control process exited "
                       "with error code."));

    // A program root would run that someone else could change is not run.
    int asked = 0;
    manager.setRunner([&asked](const QString&, const QStringList&) {
        ++asked;
        return SystemExtensionManager::CommandResult { true, 0, {}, {}, {} };
    });
    // Accepts the unit and turns down every other path, so the refusal can only come from the
    // check of the programs to be run. The default Host is still set, which is why pkexec is the
    // one named.
    manager.setUnitCheck([unit](const QString& path, QString* reason) {
        *reason = QStringLiteral("writable by others");
        return path == QFileInfo(unit).canonicalFilePath();
    });
    const auto unsafe = QCoro::waitFor(manager.activate());
    EXPECT_EQ(unsafe.outcome, SystemExtensionManager::Outcome::Failed);
    EXPECT_TRUE(unsafe.errorDetail.contains("pkexec")) << qPrintable(unsafe.errorDetail);
    // As with the unit, the refusal comes before the first command.
    EXPECT_EQ(asked, 0);
    manager.setRunner({});
    manager.setUnitCheck({});
    manager.setUnitFile({});
    manager.setHostForTesting(std::nullopt);
}

// pkexec lets the caller add any arguments to the helper it runs as root;
// the helper takes none, or the one word "start", and refuses the rest
// before it runs anything.
TEST_F(PlatformTest, FilterHelperRefusesEveryArgumentButStart)
{
    const QString shell = platform::ProgramRunner::systemProgram(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty());
    // Each entry is one argument list. "start" with a second word fails although its first word is
    // allowed, the empty string still counts as an argument, and "start; reboot" arrives as a
    // single word that is not "start".
    const QList<QStringList> refused { { QStringLiteral("--now") }, { QStringLiteral("stop") },
        { QStringLiteral("enable") }, { QStringLiteral("start"), QStringLiteral("--now") }, { QString() },
        { QStringLiteral("start; reboot") } };
    for (const QStringList& arguments : refused) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // The helper is handed to sh as a script, so it needs no execute bit in the build folder.
        // Exit code 2 together with the usage line tells its own refusal from a failure of some
        // later step.
        const auto r = platform::ProgramRunner::run(
            shell, QStringList { QStringLiteral(QV_ENABLE_FILTER_HELPER) } + arguments, 10000);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.standardError.contains("usage: quorvanel-enable-filter [start]")) << r.standardError.constData();
    }
}

// The child of TerminationSignalsEndTheEventLoopInOrder: says when it is
// ready and, on its way out, that the quit-time work ran.
TEST_F(PlatformTest, TerminationSignalChild)
{
    if (!qEnvironmentVariableIsSet("QV_SIGNAL_CHILD"))
        GTEST_SKIP() << "runs only as the child of TerminationSignalsEndTheEventLoopInOrder";
    // The handlers have to be in place before "ready" is printed, because the parent sends its
    // signal as soon as it reads that word.
    platform::quitOnTerminationSignals();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        std::printf("quit work done\n");
        // Standard output is a pipe here and therefore fully buffered; without the flush the
        // parent could wait for text that never leaves this process.
        std::fflush(stdout);
    });
    // A zero timer fires only once exec() is running, so the signal cannot arrive before there is
    // a loop to end.
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    // If no signal comes, the loop ends after 20 s with code 2, the assertion fails and no orphan
    // stays behind.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });
    ASSERT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(PlatformTest, TerminationSignalsEndTheEventLoopInOrder)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        QProcess child;
        QProcessEnvironment env = testsupport::childEnvironment(home());
        env.insert("QV_SIGNAL_CHILD", "1");
        child.setProcessEnvironment(env);
        child.start(testsupport::selfExecutable(), { "--gtest_filter=PlatformTest.TerminationSignalChild" });
        QByteArray out;
        // gtest prints its own lines first and a read may end in the middle of a word, so the
        // output is collected until "ready" is complete.
        while (!out.contains("ready")) {
            ASSERT_TRUE(child.waitForReadyRead(10000)) << signal;
            out += child.readAllStandardOutput();
        }
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(10000)) << signal;
        out += child.readAllStandardOutput();
        // A signal left to its default action would kill the child and read as CrashExit; a normal
        // exit with code 0 means the event loop was ended in order.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(child.exitCode(), 0) << signal;
        EXPECT_TRUE(out.contains("quit work done")) << signal;
    }
}

TEST_F(PlatformTest, SoftwareRenderingOnlyWithoutAGpuAndWithoutTheUsersChoice)
{
    // Stands in for the folder of graphics device nodes; empty files with the right names are
    // enough for these checks.
    QTemporaryDir dri;
    ASSERT_TRUE(dri.isValid());
    const QByteArray quickBackend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray rhiBackend = qgetenv("QSG_RHI_BACKEND");
    // A choice already made in the tester's environment would decide the answer before the folder
    // is looked at.
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QSG_RHI_BACKEND");

    // A display-only card node draws nothing for us; a render node does.
    QFile(dri.filePath(QStringLiteral("card0"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(platform::GraphicsDevice::hasRenderNode(dri.path()));
    EXPECT_TRUE(platform::GraphicsDevice::preferSoftwareRendering(dri.path()));
    // A folder that does not exist counts like one without a render node.
    EXPECT_TRUE(platform::GraphicsDevice::preferSoftwareRendering(dri.filePath(QStringLiteral("missing"))));

    // A variable that is set but empty is no choice, so software rendering is still preferred; a
    // real value in either variable's place, such as "opengl" below, ends that.
    qputenv("QT_QUICK_BACKEND", "");
    EXPECT_TRUE(platform::GraphicsDevice::preferSoftwareRendering(dri.path()));
    qputenv("QSG_RHI_BACKEND", "opengl");
    EXPECT_FALSE(platform::GraphicsDevice::preferSoftwareRendering(dri.path()));
    // Cleared again so that the refusal after the render node appears comes from the node and not
    // from this variable.
    qunsetenv("QSG_RHI_BACKEND");

    QFile(dri.filePath(QStringLiteral("renderD128"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(platform::GraphicsDevice::hasRenderNode(dri.path()));
    EXPECT_FALSE(platform::GraphicsDevice::preferSoftwareRendering(dri.path()));

    if (!quickBackend.isNull())
        qputenv("QT_QUICK_BACKEND", quickBackend);
    if (!rhiBackend.isNull())
        qputenv("QSG_RHI_BACKEND", rhiBackend);
}

} // namespace
