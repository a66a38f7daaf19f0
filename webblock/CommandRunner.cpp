#include "CommandRunner.h"

#include <QProcess>

#include <QCoroProcess>

namespace webblock {

namespace {

    CommandRunner::Function& replacement()
    {
        static CommandRunner::Function function;
        return function;
    }

} // namespace

QCoro::Task<CommandRunner::Result> CommandRunner::runProcess(QString program, QStringList arguments)
{
    CommandRunner::Result result;
    QProcess process;
    const bool started = co_await qCoro(process).start(program, arguments);
    if (!started) {
        result.errorString = process.errorString();
        co_return result;
    }
    result.started = true;
    const bool finished = co_await qCoro(process).waitForFinished(CommandRunner::kTimeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        result.errorString = QStringLiteral("%1 did not finish").arg(program);
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (finished && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    co_return result;
}

QCoro::Task<CommandRunner::Result> CommandRunner::run(QString program, QStringList arguments)
{
    // A copy, so a runner swapped while this one waits stays alive.
    if (const Function runner = replacement())
        co_return co_await runner(program, arguments);
    co_return co_await runProcess(program, arguments);
}

void CommandRunner::setRunner(Function runner) { replacement() = std::move(runner); }

} // namespace webblock
