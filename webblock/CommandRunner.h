#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace webblock {

// Runs a program from an argument vector (never through a shell) without
// blocking the main thread. The hosts code uses it for systemctl and pkexec;
// tests replace it, since a headless machine has no polkit agent.
class CommandRunner {
public:
    struct Result {
        bool started = false; // false: the program could not be run at all
        int exitCode = -1; // -1 when it crashed or never ran
        QByteArray standardOutput;
        QByteArray standardError;
        QString errorString; // why it could not run, when it could not
    };

    using Function = std::function<QCoro::Task<Result>(QString program, QStringList arguments)>;

    static QCoro::Task<Result> run(QString program, QStringList arguments);
    // Always the real process, whatever runner is set.
    static QCoro::Task<Result> runProcess(QString program, QStringList arguments);

    // Replaces how commands are run in this process; an empty function
    // restores the real runner.
    static void setRunner(Function runner);

    // An administrator prompt can wait this long for the user.
    static constexpr int kTimeoutMs = 10 * 60 * 1000;
};

} // namespace webblock
