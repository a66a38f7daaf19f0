/*
 * Finds this process's direct children through /proc, then filters them by argument or kills them.
 * Each call takes a fresh list, and once becomeSubreaper has run that list also includes orphaned
 * descendants.
 */
#include "ChildProcesses.h"

#include "platform/EnforcerProcess.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QList<qint64> allChildren()
{
    QList<qint64> pids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // The kernel lists a child under the thread that forked it, so all threads are read.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/children"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& word : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 pid = word.trimmed().toLongLong(&ok);
            if (ok && pid > 0 && !pids.contains(pid))
                pids << pid;
        }
    }
    return pids;
}

} // namespace

void ChildProcesses::becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

QList<qint64> ChildProcesses::childrenWithArgument(const QString& argument)
{
    QList<qint64> result;
    for (qint64 pid : allChildren()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Arguments are separated by NUL bytes, so a match needs the whole argument, not part of
        // one.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.contains(argument.toLocal8Bit()) && platform::EnforcerProcess::processExists(pid))
            result << pid;
    }
    return result;
}

void ChildProcesses::killAndReapAll()
{
    // SIGKILL cannot be caught or ignored, so the blocking wait comes to an end.
    for (qint64 pid : allChildren()) {
        ::kill(pid_t(pid), SIGKILL);
        ::waitpid(pid_t(pid), nullptr, 0);
    }
}
