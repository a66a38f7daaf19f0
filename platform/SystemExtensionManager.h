#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace platform {

// Installs and starts the root content-filter daemon as a systemd system
// service. The administrator's approval is polkit's prompt for pkexec; the
// command is an argv, never a shell string.
class SystemExtensionManager
{
public:
    static constexpr const char* kServiceName = "quorvanel-content-filter.service";

    enum class Outcome { Completed, NeedsUserApproval, Failed };
    // Why an activation did not complete, numbered like the system-extension
    // errors the content-filter manager explains to the user.
    enum ErrorCode { NoError = 0, UnknownError = 1, ExtensionNotFound = 4, AuthorizationRequired = 13 };
    struct ActivationResult
    {
        Outcome outcome = Outcome::Failed;
        int errorCode = UnknownError;
        QString errorDetail;
    };
    // What the system reports about the service right now.
    struct State
    {
        bool activated = false; // installed and enabled
        bool waitingForUser = false; // an approval prompt is open
        bool processRunning = false;
    };

    struct CommandResult
    {
        bool started = false;
        int exitCode = -1;
        QByteArray output;
    };
    using Runner = std::function<CommandResult(const QString& program, const QStringList& arguments)>;

    static SystemExtensionManager& shared();

    // Tests replace the runner: a headless machine has no polkit agent.
    void setRunner(Runner runner);
    void setUnitFile(const QString& path) { m_unitFile = path; }
    QString unitFile() const;

    QCoro::Task<ActivationResult> activate();
    QCoro::Task<State> probe();
    bool isActivationInProgress() const { return m_activating; }

private:
    SystemExtensionManager();
    static CommandResult runProcess(const QString& program, const QStringList& arguments);

    Runner m_runner;
    QString m_unitFile;
    bool m_activating = false;
};

} // namespace platform
