// The one runner every program of ours is started through, against real
// programs of the system: what it refuses, what it captures, and how a run
// that ends badly reads.
#include "platform/ProgramRunner.h"

#include <QCoroTask>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using platform::ProgramRunner;

// Gives the absolute path that the runner insists on; a bare "sh" is refused, as the last test
// shows.
QString shell() { return ProgramRunner::systemProgram(QStringLiteral("sh")); }

TEST(ProgramRunnerTest, SystemProgramsAreAbsoluteAndNeverFromThePath)
{
    const QString sh = shell();
    ASSERT_FALSE(sh.isEmpty());
    EXPECT_TRUE(QFileInfo(sh).isAbsolute());
    // A program that only the PATH knows is no system program.
    const QByteArray path = qgetenv("PATH");
    // With PATH leading nowhere, desktopProgram, which goes by it, cannot find even sh. PATH is
    // put back before the checks that follow, since the whole process shares it.
    qputenv("PATH", "/nonexistent");
    EXPECT_TRUE(ProgramRunner::desktopProgram(QStringLiteral("sh")).isEmpty());
    qputenv("PATH", path);
    EXPECT_TRUE(ProgramRunner::systemProgram(QStringLiteral("quorvanel-no-such-tool")).isEmpty());
    // A name is a file name: nothing climbs out of the system folders.
    EXPECT_TRUE(ProgramRunner::systemProgram(QStringLiteral("../bin/sh")).isEmpty());
    EXPECT_TRUE(ProgramRunner::systemProgram(QString()).isEmpty());
}

TEST(ProgramRunnerTest, ARunCapturesBothOutputsAndTheExitCode)
{
    // Different words on the two streams would reveal a swap or a mix, and 3 is a code that no
    // other failure here produces.
    const QStringList script { QStringLiteral("-c"), QStringLiteral("printf out; printf err >&2; exit 3") };
    for (const bool async : { false, true }) {
        const ProgramRunner::Result r = async ? QCoro::waitFor(ProgramRunner::runAsync(shell(), script, 10000))
                                              : ProgramRunner::run(shell(), script, 10000);
        EXPECT_TRUE(r.started) << async;
        EXPECT_EQ(r.exitCode, 3) << async;
        EXPECT_FALSE(r.succeeded()) << async;
        EXPECT_EQ(r.standardOutput, "out") << async;
        EXPECT_EQ(r.standardError, "err") << async;
        // A program that ran and exited with 3 has not succeeded, but that is its own verdict; the
        // error string is kept for runs that the runner refused or that ended badly.
        EXPECT_TRUE(r.errorString.isEmpty()) << async;
    }
}

TEST(ProgramRunnerTest, RefusalsStallsAndCrashesFailInOneForm)
{
    // The started column separates refusals made before any process exists from runs that began
    // and went wrong. With exec, sleep takes the shell's place, so ending the process at the
    // time-out leaves no sleep behind. In the crash case $$ is the shell's own pid, so the shell
    // kills itself.
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
        bool started;
        const char* said;
    } cases[] = {
        { "a bare name", QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("true") }, false,
            "not an absolute path" },
        { "no program", QString(), {}, false, "no program named" },
        { "a missing file", QStringLiteral("/nonexistent/quorvanel-tool"), {}, false, "not an executable program" },
        { "a stall past the time-out", shell(), { QStringLiteral("-c"), QStringLiteral("exec sleep 4") }, true,
            "did not finish" },
        { "a crash", shell(), { QStringLiteral("-c"), QStringLiteral("kill -KILL $$") }, true, "crashed" },
    };
    for (const auto& c : cases) {
        for (const bool async : { false, true }) {
            // The limit of 300 ms is far below the 4 s sleep, so only the stall can run into it by
            // design, and the blocking and the awaited form must report alike.
            const ProgramRunner::Result r = async ? QCoro::waitFor(ProgramRunner::runAsync(c.program, c.arguments, 300))
                                                  : ProgramRunner::run(c.program, c.arguments, 300);
            EXPECT_EQ(r.started, c.started) << c.name << async;
            // None of these runs has an exit code of its own to give, so all of them read -1,
            // which a real program cannot return.
            EXPECT_EQ(r.exitCode, -1) << c.name << async;
            EXPECT_FALSE(r.errorString.isEmpty()) << c.name << async;
            EXPECT_TRUE(r.errorString.contains(QLatin1String(c.said))) << c.name << qPrintable(r.errorString);
        }
    }
    // A detached start leaves no result to inspect, so the refusal of a bare name has to show in
    // the return value.
    EXPECT_FALSE(ProgramRunner::startDetached(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("true") }));
}

} // namespace
