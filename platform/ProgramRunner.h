#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace platform {

// The one way this program runs another. A program is an argument vector,
// never a shell string, and is named by its absolute path, found once: a name
// alone would be looked up in a PATH that ~/.local/bin may lead. What runs as
// root (ours, or through pkexec) is a system program, taken from the system
// folders only and, while we run as root, only when root alone can change it
// and its folders. Every run has a time-out, captures what the program
// printed and fails in one form.
class ProgramRunner {
public:
    struct Result {
        bool started = false; // false: the program could not be run at all
        int exitCode = -1; // -1 when it crashed, timed out or never ran
        QByteArray standardOutput;
        QByteArray standardError;
        QString errorString; // why it could not run or finish, when it could not
        bool succeeded() const { return started && exitCode == 0; }
    };

    // A program of the system (/usr/bin, /bin, /usr/sbin, /sbin, in that
    // order), resolved; empty when none is there, when `name` is more than a
    // file name, or when we run as root and someone else could change it.
    static QString systemProgram(const QString& name);
    // A desktop program the user starts as themselves, from their PATH,
    // absolute; empty when there is none.
    static QString desktopProgram(const QString& name);

    // Runs `program` and waits up to `timeoutMs` for it, blocking this thread
    // (a worker's, or a root helper's with nothing else to do).
    static Result run(const QString& program, const QStringList& arguments, int timeoutMs);
    // The same without blocking the event loop.
    static QCoro::Task<Result> runAsync(QString program, QStringList arguments, int timeoutMs);
    // Starts `program` in its own session, never our child; false when it
    // could not start. Its input is the null device; its output goes where
    // ours goes.
    static bool startDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

    // Why `program` may not be run: none named, not an absolute path, or no
    // executable file there. Empty when it may.
    static QString refusal(const QString& program);
};

} // namespace platform
