// The real program under the test's X server and window manager: its
// start-up order, a second launch, and what quitting leaves behind.
#include "platform/Workspace.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>

namespace {

// Runs the program as a child process and judges it from outside: by the steps on its standard
// error, by which process has the front window and by its exit codes. The output gathers in one
// buffer that is parsed afresh on each look, so a step list covers the run so far. The test waits
// for start-up to end, puts its own window in front, lets a second launch bring the first back,
// then terminates the first and reads its quit steps.
const QString kProgram = QStringLiteral(QUORVANEL_EXECUTABLE);

class QuorvanelWindowX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    }
    // Runs after a failed assertion too, so a child may still be alive; waiting after the kill
    // ensures it is gone before the home is torn down. The agent needs its own stop because it
    // outlives the program.
    void TearDown() override
    {
        for (QProcess* process : { &m_first, &m_second }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        testsupport::stopEnforcerAgent();
        IsolatedHome::TearDown();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = testsupport::childEnvironment(home());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quorvanel.Startup.debug=true"));
        env.insert(QStringLiteral("QUORVANEL_SKIP_WEBSITE_SETUP"), QStringLiteral("1"));
        return env;
    }

    // The steps the program logged so far, in order.
    QStringList stepsOf(QProcess& process)
    {
        // A read can end in the middle of a line. Keeping all output and splitting it again lets
        // the next call see that line whole.
        m_output += process.readAllStandardError();
        QStringList steps;
        for (const QByteArray& line : m_output.split('\n')) {
            const int at = line.indexOf("step: ");
            const QString step = at >= 0 ? QString::fromUtf8(line.mid(at + 6)).trimmed() : QString();
            // The first frame comes from the event loop, at its own time.
            if (step == QLatin1String("window shown"))
                m_shown = true;
            else if (!step.isEmpty())
                steps << step;
        }
        return steps;
    }

    static qint64 frontmostPid()
    {
        const auto front = platform::Workspace::shared().frontmostApplication();
        return front ? front->pid : 0;
    }

    QProcess m_first;
    QProcess m_second;
    QByteArray m_output;
    bool m_shown = false;
};

TEST_F(QuorvanelWindowX11Test, StartsInOrderRaisesItselfForASecondLaunchAndQuitsInOrder)
{
    m_first.setProcessEnvironment(environment());
    m_first.start(kProgram, {});
    ASSERT_TRUE(m_first.waitForStarted());
    // "tray" is the last expected step, so once it appears the whole list can be compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stepsOf(m_first).contains(QStringLiteral("tray")); }, 20000))
        << m_output.toStdString();
    const QStringList expected { QStringLiteral("single main window"), QStringLiteral("window icon"),
        QStringLiteral("cloud backend"), QStringLiteral("crash reporting"), QStringLiteral("notifications"),
        QStringLiteral("updater"), QStringLiteral("analytics"), QStringLiteral("blocking runtime"),
        QStringLiteral("main window"), QStringLiteral("tray") };
    EXPECT_EQ(stepsOf(m_first), expected);
    EXPECT_TRUE(m_output.contains("Updater started, feed: <none>")) << m_output.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return frontmostPid() == m_first.processId(); }, 10000))
        << "the main window comes up in front";
    // Only stepsOf() sets m_shown, so each poll has to call it, and before m_shown is read.
    EXPECT_TRUE(testsupport::waitUntil([&] { return stepsOf(m_first).size() && m_shown; }, 10000));

    // Another window takes the front; a second launch must hand it back.
    QRasterWindow other;
    other.resize(400, 300);
    other.show();
    other.requestActivate();
    // This window belongs to the test process. Seeing its pid in front proves the program lost the
    // front, without which the check after the second launch would pass by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return frontmostPid() == QCoreApplication::applicationPid(); }, 10000));

    m_second.setProcessEnvironment(environment());
    m_second.start(kProgram, {});
    ASSERT_TRUE(m_second.waitForFinished(20000));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return frontmostPid() == m_first.processId(); }, 10000))
        << "the first window is raised";

    // On Unix this sends SIGTERM, which the program can answer with its quit steps; kill() would
    // leave it no chance.
    m_first.terminate();
    ASSERT_TRUE(m_first.waitForFinished(20000));
    const QStringList steps = stepsOf(m_first);
    // Skips the ten start-up steps and keeps what follows. "window shown" is never in the list, so
    // its timing cannot shift the cut.
    const QStringList quitSteps = steps.mid(expected.size());
    EXPECT_EQ(quitSteps,
        QStringList({ QStringLiteral("quit: analytics"),
            QStringLiteral("quit: usage flushed, settings synced, enforcer running") }));
    EXPECT_EQ(m_first.exitCode(), 0);
}

} // namespace
