#pragma once

#include "platform/ProgramRunner.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace webblock {

// The hosts code's way to the program runner, for systemctl and pkexec,
// without blocking the main thread; tests replace it, since a headless
// machine has no polkit agent.
class CommandRunner {
public:
    using Result = platform::ProgramRunner::Result;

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
