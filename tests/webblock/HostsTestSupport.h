#pragma once

#include "webblock/CommandRunner.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace hoststest {

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Stands in for systemctl and pkexec. Nothing here can show a polkit
// prompt, so "pkexec" either answers with a fixed exit code or, with
// code 0, runs the command it was given directly (the test already has the
// rights pkexec would grant), with our test binary replaced by the real
// application executable.
struct FakeSystem {
    QString serviceState = QStringLiteral("not-found");
    int pkexecExitCode = 0;
    bool pkexecStarts = true;
    std::vector<QStringList> pkexecCalls;

    webblock::CommandRunner::Function runner()
    {
        return [this](QString program, QStringList arguments) -> QCoro::Task<webblock::CommandRunner::Result> {
            webblock::CommandRunner::Result result;
            if (program.endsWith(QLatin1String("/systemctl"))) {
                result.started = true;
                result.exitCode = serviceState == QLatin1String("enabled") ? 0 : 1;
                result.standardOutput = serviceState.toUtf8() + '\n';
                co_return result;
            }
            pkexecCalls.push_back(arguments);
            if (!pkexecStarts) {
                result.errorString = QStringLiteral("execve: No such file or directory");
                co_return result;
            }
            if (pkexecExitCode != 0 || arguments.contains(QStringLiteral("--register-service"))) {
                result.started = true;
                result.exitCode = pkexecExitCode != 0 ? pkexecExitCode : 1;
                co_return result;
            }
            QStringList direct = arguments;
#ifdef QV_QUORVANEL_EXE
            direct[0] = QStringLiteral(QV_QUORVANEL_EXE);
#endif
            const QString executable = direct.takeFirst();
            co_return co_await webblock::CommandRunner::runProcess(executable, direct);
        };
    }
};

} // namespace hoststest
