/*
 * Coroutines that get the hosts file cleared by the privileged helper. applyHostsFileViaHelper
 * drives the rest: it reads the unit's state through systemctl, may run registerService through
 * pkexec, reads the state again, and calls send only when the unit is enabled. Both the
 * subprocesses and the socket call are awaited. send uses the socket path and time-out held in the
 * object, so a change to either has to be made before the call.
 */
#include "HostsHelperClient.h"

#include "CommandRunner.h"
#include "HostsHelperCall.h"
#include "HostsHelperService.h"

#include "platform/ProcessInfo.h"

#include <QLoggingCategory>

#include <QCoroSignal>

Q_LOGGING_CATEGORY(lcHostsClient, "com.quorvanel.HostsHelper")

namespace webblock {

HostsHelperClient::HostsHelperClient()
    : m_socketPath(HostsHelperService::defaultSocketPath())
{
}

HostsHelperClient& HostsHelperClient::shared()
{
    // Built on first use and never deleted, so it stays valid for code that still runs during
    // static destruction.
    static HostsHelperClient* instance = new HostsHelperClient;
    return *instance;
}

void HostsHelperClient::setSocketPath(const QString& path)
{
    if (m_socketPath == path)
        return;
    m_socketPath = path;
    Q_EMIT socketPathChanged();
}

void HostsHelperClient::setTimeoutMs(int timeoutMs)
{
    if (m_timeoutMs == timeoutMs)
        return;
    m_timeoutMs = timeoutMs;
    Q_EMIT timeoutMsChanged();
}

QCoro::Task<bool> HostsHelperClient::applyHostsFileViaHelper(bool mayRegister)
{
    ServiceStatus status = co_await serviceStatus();
    if (status != ServiceStatus::Enabled && mayRegister) {
        // A failed registration is only logged. The state is asked for again either way, so what
        // systemd reports, not this return value, decides whether a call is sent.
        if (!co_await registerService())
            logHostsHelperError(QStringLiteral("register service"), QStringLiteral("registration did not complete"));
        status = co_await serviceStatus();
    }
    if (status == ServiceStatus::Enabled)
        co_return co_await send();
    qCCritical(lcHostsClient, "Hosts helper status=%s", qUtf8Printable(describe(status)));
    co_return false;
}

QCoro::Task<bool> HostsHelperClient::send()
{
    auto* call = new HostsHelperCall(m_socketPath, HostsHelperProtocol::Operation::RemoveManagedBlock, m_timeoutMs);
    call->start();
    const bool ok = co_await qCoro(call, &HostsHelperCall::finished);
    // The coroutine resumes from inside the call's finished signal; a plain delete here would
    // destroy the object while it is still emitting.
    call->deleteLater();
    co_return ok;
}

QCoro::Task<HostsHelperClient::ServiceStatus> HostsHelperClient::serviceStatus()
{
    const QStringList arguments { QStringLiteral("is-enabled"), HostsHelperService::unitName() };
    const CommandRunner::Result result = co_await CommandRunner::run(QStringLiteral("/usr/bin/systemctl"), arguments);
    if (!result.started)
        co_return ServiceStatus::NotFound;
    // is-enabled exits non-zero for several ordinary states, so the printed word decides and the
    // exit code is not looked at. "disabled\n", for example, is trimmed and ends as NotRegistered,
    // while empty output counts as NotFound.
    const QString state = QString::fromUtf8(result.standardOutput).trimmed();
    if (state == QLatin1String("enabled") || state == QLatin1String("enabled-runtime"))
        co_return ServiceStatus::Enabled;
    if (state == QLatin1String("not-found") || state.isEmpty())
        co_return ServiceStatus::NotFound;
    co_return ServiceStatus::NotRegistered;
}

QCoro::Task<bool> HostsHelperClient::registerService()
{
    const QString executable = HostsHelperService::ownExecutable();
    if (executable.isEmpty()) {
        logHostsHelperError(QStringLiteral("register service"), QStringLiteral("own executable path is not absolute"));
        co_return false;
    }
    // pkexec starts this same executable as root in its helper role, where --register-service
    // leads to HostsHelperService::install.
    const QStringList arguments { executable, QString::fromLatin1(platform::ProcessInfo::kHostsHelperArgument),
        QStringLiteral("--register-service") };
    const CommandRunner::Result result = co_await CommandRunner::run(QStringLiteral("/usr/bin/pkexec"), arguments);
    if (!result.started) {
        logHostsHelperError(QStringLiteral("pkexec"), result.errorString);
        co_return false;
    }
    // A dismissed administrator prompt ends here too, as does a failed install, whose reason the
    // helper wrote to standard error.
    if (result.exitCode != 0) {
        logHostsHelperError(QStringLiteral("register service"),
            QStringLiteral("exit %1 %2").arg(result.exitCode).arg(QString::fromUtf8(result.standardError).trimmed()));
        co_return false;
    }
    co_return true;
}

QString HostsHelperClient::describe(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::NotRegistered:
        return QStringLiteral("notRegistered");
    case ServiceStatus::Enabled:
        return QStringLiteral("enabled");
    case ServiceStatus::NotFound:
        return QStringLiteral("notFound");
    }
    return QStringLiteral("unknown");
}

void HostsHelperClient::logHostsHelperError(const QString& context, const QString& error)
{
    qCCritical(lcHostsClient, "%s %s", qUtf8Printable(context), qUtf8Printable(error));
}

} // namespace webblock
