#include "ProgramRunner.h"

#include "InstallLocation.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcProgramRunner, "com.quorvanel.ProgramRunner")

namespace platform {
namespace {

    bool runningAsRoot() { return ::geteuid() == 0; }

    // How long a program that was killed for its time-out gets to go.
    constexpr int kKillGraceMs = 2000;
    // Starting is not what the time-out measures: a loaded machine may take
    // a while to start anything.
    constexpr int kStartMs = 10000;

    ProgramRunner::Result refused(const QString& why)
    {
        qCWarning(lcProgramRunner).noquote() << "refusing to run:" << why;
        ProgramRunner::Result result;
        result.errorString = why;
        return result;
    }

    void prepare(QProcess& process)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardInputFile(QProcess::nullDevice());
    }

    // What a process that never started, finished, failed or stalled leaves
    // behind, in one form.
    ProgramRunner::Result collect(QProcess& process, const QString& program, bool started, bool finished)
    {
        ProgramRunner::Result result;
        result.started = started;
        if (!started) {
            result.errorString = process.errorString();
            return result;
        }
        if (!finished) {
            process.kill();
            process.waitForFinished(kKillGraceMs);
            result.errorString = QStringLiteral("%1 did not finish").arg(program);
        } else if (process.exitStatus() != QProcess::NormalExit) {
            result.errorString = QStringLiteral("%1 crashed").arg(program);
        } else {
            result.exitCode = process.exitCode();
        }
        result.standardOutput = process.readAllStandardOutput();
        result.standardError = process.readAllStandardError();
        return result;
    }

} // namespace

QString ProgramRunner::systemProgram(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return QString();
    for (const char* folder : { "/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/" }) {
        const QFileInfo file(QLatin1String(folder) + name);
        if (!file.isFile() || !file.isExecutable())
            continue;
        const QString path = file.canonicalFilePath();
        QString reason;
        if (runningAsRoot() && !InstallLocation::isSafeForRoot(path, &reason)) {
            qCWarning(lcProgramRunner).noquote() << "not using" << path << "as root:" << reason;
            return QString();
        }
        return path;
    }
    return QString();
}

QString ProgramRunner::desktopProgram(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    return QFileInfo(path).isAbsolute() ? path : QString();
}

QString ProgramRunner::refusal(const QString& program)
{
    if (program.isEmpty())
        return QStringLiteral("no program named");
    if (!QFileInfo(program).isAbsolute())
        return QStringLiteral("%1 is not an absolute path").arg(program);
    // Said at once: a start that cannot succeed is otherwise only noticed
    // when the wait for it runs out.
    if (const QFileInfo file(program); !file.isFile() || !file.isExecutable())
        return QStringLiteral("%1 is not an executable program").arg(program);
    return QString();
}

ProgramRunner::Result ProgramRunner::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    if (const QString why = refusal(program); !why.isEmpty())
        return refused(why);
    QProcess process;
    prepare(process);
    process.start(program, arguments);
    const bool started = process.waitForStarted(kStartMs);
    return collect(process, program, started, started && process.waitForFinished(timeoutMs));
}

QCoro::Task<ProgramRunner::Result> ProgramRunner::runAsync(QString program, QStringList arguments, int timeoutMs)
{
    if (const QString why = refusal(program); !why.isEmpty())
        co_return refused(why);
    QProcess process;
    prepare(process);
    const bool started = co_await qCoro(process).start(program, arguments);
    const bool finished = started && co_await qCoro(process).waitForFinished(timeoutMs);
    co_return collect(process, program, started, finished);
}

bool ProgramRunner::startDetached(const QString& program, const QStringList& arguments, qint64* pid)
{
    if (const QString why = refusal(program); !why.isEmpty()) {
        refused(why);
        return false;
    }
    // Qt starts a detached program through a double fork in a new session, so
    // the process we leave behind is never our child and never a zombie of
    // ours; a failed exec is reported back instead of being lost.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

} // namespace platform
