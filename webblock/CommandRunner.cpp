#include "CommandRunner.h"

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
    return platform::ProgramRunner::runAsync(std::move(program), std::move(arguments), kTimeoutMs);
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
