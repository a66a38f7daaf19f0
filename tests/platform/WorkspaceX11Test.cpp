#include "platform/Workspace.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using platform::RunningApplication;
using platform::Workspace;

namespace {

class WorkspaceX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        m_xmessage = QStandardPaths::findExecutable("xmessage");
        if (m_xmessage.isEmpty())
            GTEST_SKIP() << "xmessage (x11-utils) is not installed";
        QDir().mkpath(m_data.path() + "/applications");
        QFile f(m_data.path() + "/applications/org.example.Message.desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Message\nExec=xmessage hello\n");
        f.close();
        qputenv("XDG_DATA_DIRS", m_data.path().toLocal8Bit());
        Workspace::shared().refreshDesktopEntries();
    }
    void TearDown() override
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
        IsolatedHome::TearDown();
    }
    // A script that, once told "go", names the Message entry as its launcher
    // would and execs the application.
    void startLauncherScript()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_ENTRY", m_data.path() + "/applications/org.example.Message.desktop");
        m_child.setProcessEnvironment(env);
        m_child.start("/bin/sh",
            { "-c",
                "read go; export GIO_LAUNCHED_DESKTOP_FILE=\"$QV_ENTRY\" GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec "
                    + m_xmessage + " hello" });
        ASSERT_TRUE(m_child.waitForStarted());
    }
    std::optional<RunningApplication> findChild()
    {
        for (const auto& app : Workspace::shared().runningApplications())
            if (app.pid == m_child.processId())
                return app;
        return std::nullopt;
    }

    QString m_xmessage;
    QTemporaryDir m_data;
    QProcess m_child;
};

TEST_F(WorkspaceX11Test, ProcessesCarryTheirDesktopIdentity)
{
    m_child.start(m_xmessage, { "hello" });
    ASSERT_TRUE(m_child.waitForStarted());
    const auto app = findChild();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "org.example.Message");
    EXPECT_EQ(app->localizedName, "Message");
    EXPECT_TRUE(app->bundleLocation.endsWith("org.example.Message.desktop"));
    EXPECT_FALSE(app->isTerminated());
}

// A launcher script keeps its pid and start time when it execs the
// application; what was found for the script must not stick to the application.
TEST_F(WorkspaceX11Test, IdentityFollowsAProcessThatExecsAnotherProgram)
{
    startLauncherScript();
    auto& ws = Workspace::shared();
    const RunningApplication before = ws.applicationForPid(m_child.processId());
    EXPECT_NE(before.bundleIdentifier, "org.example.Message");
    ASSERT_FALSE(before.executablePath.endsWith("xmessage"));

    m_child.write("go\n");
    RunningApplication after;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            after = ws.applicationForPid(m_child.processId());
            return after.executablePath.endsWith("xmessage") && !after.bundleIdentifier.isEmpty();
        },
        5000));
    EXPECT_EQ(after.bundleIdentifier, "org.example.Message");
    EXPECT_EQ(after.startTime, before.startTime);
}

// The sweep reads a process it has seen before only when its program
// changed: a launcher listed before it execs the application is still named
// after the exec.
TEST_F(WorkspaceX11Test, TheSweepSeesAKnownProcessRunAnotherProgram)
{
    startLauncherScript();
    // Listed (and remembered) while still the unnamed script.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            Workspace::shared().runningApplications();
            return Workspace::shared().applicationForPid(m_child.processId()).isValid();
        },
        5000));
    EXPECT_FALSE(findChild());
    m_child.write("go\n");
    std::optional<RunningApplication> app;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (app = findChild()).has_value(); }, 5000));
    EXPECT_EQ(app->bundleIdentifier, "org.example.Message");
    EXPECT_TRUE(app->executablePath.endsWith("xmessage"));
}

// Entries installed while the program runs are read: after the folder
// changes (debounced), or at once when a blocked id is one nobody knows.
TEST_F(WorkspaceX11Test, EntriesInstalledLaterAreRead)
{
    auto& ws = Workspace::shared();
    auto install = [&](const QString& folder, const QString& id) {
        QDir().mkpath(folder);
        QFile f(folder + "/" + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Later\nExec=later-tool\n");
    };
    install(m_data.path() + "/applications", "org.example.Later");
    EXPECT_FALSE(ws.knowsDesktopId("org.example.Later"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ws.knowsDesktopId("org.example.Later"); }, 5000));

    // A folder that did not exist when the entries were read.
    install(m_data.path() + "/applications/vendor", "Tool");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ws.knowsDesktopId("vendor-Tool"); }, 5000));

    install(m_data.path() + "/applications", "org.example.Blocked");
    ws.refreshForUnknownIds({ "org.example.Blocked", "org.example.Later" });
    EXPECT_TRUE(ws.knowsDesktopId("org.example.Blocked"));
}

TEST_F(WorkspaceX11Test, LaunchedWindowIsReportedAndKilledThroughItsPidfd)
{
    if (!Workspace::shared().hasWindowSystem())
        GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
    QSignalSpy launched(&Workspace::shared(), &Workspace::didLaunchApplication);
    m_child.start(m_xmessage, { "hello" });
    ASSERT_TRUE(m_child.waitForStarted());
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        launched.wait(100);
        for (const auto& args : launched)
            seen = seen || args.at(0).value<RunningApplication>().pid == m_child.processId();
    }
    if (!seen)
        GTEST_SKIP() << "no window manager publishes _NET_CLIENT_LIST here";
    const auto app = findChild();
    ASSERT_TRUE(app);
    EXPECT_FALSE(Workspace::shared().windowsForPid(app->pid).isEmpty());
    EXPECT_TRUE(Workspace::shared().forceTerminate(*app));
    ASSERT_TRUE(m_child.waitForFinished(5000));
    EXPECT_TRUE(app->isTerminated());
    // The process is gone: a stale record never signals whatever has its pid now.
    EXPECT_FALSE(Workspace::shared().terminate(*app));
}

// A program that nothing about its process names (no launcher note, no
// scope) is known by the window class its entry declares; the guess from the
// program's name comes after that, and only while no window has been seen.
TEST_F(WorkspaceX11Test, WindowClassNamesTheApplicationBeforeTheProgramName)
{
    auto& ws = Workspace::shared();
    if (!ws.hasWindowSystem())
        GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
    // xmessage's class is "Xmessage"; the entry has no Name= and runs another program.
    QFile f(m_data.path() + "/applications/org.example.Classy.desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=classy-viewer %f\nStartupWMClass=xMESSAGE\n");
    f.close();
    ws.refreshDesktopEntries();
    QSignalSpy launched(&ws, &Workspace::didLaunchApplication);
    m_child.start(m_xmessage, { "hello" });
    ASSERT_TRUE(m_child.waitForStarted());
    EXPECT_EQ(ws.applicationForPid(m_child.processId()).bundleIdentifier, "org.example.Message");

    std::optional<RunningApplication> reported;
    for (int i = 0; i < 50 && !reported; ++i) {
        launched.wait(100);
        for (const auto& args : launched)
            if (args.at(0).value<RunningApplication>().pid == m_child.processId())
                reported = args.at(0).value<RunningApplication>();
    }
    if (!reported)
        GTEST_SKIP() << "no window manager publishes _NET_CLIENT_LIST here";
    EXPECT_EQ(reported->bundleIdentifier, "org.example.Classy");
    EXPECT_EQ(reported->localizedName, "org.example.Classy");
    EXPECT_TRUE(reported->bundleLocation.endsWith("/org.example.Classy.desktop"));
    // What the window said holds for the sweep too.
    const auto swept = findChild();
    ASSERT_TRUE(swept);
    EXPECT_EQ(swept->bundleIdentifier, "org.example.Classy");
}

TEST_F(WorkspaceX11Test, NeverSignalsItselfOrInit)
{
    RunningApplication self = Workspace::shared().applicationForPid(QCoreApplication::applicationPid());
    EXPECT_FALSE(Workspace::shared().terminate(self));
    RunningApplication init = Workspace::shared().applicationForPid(1);
    EXPECT_FALSE(Workspace::shared().forceTerminate(init));
}

} // namespace
