#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace platform {

// Installs and starts the root content-filter daemon as a systemd system
// service. The administrator's approval is polkit's prompt for pkexec; the
// command is an argv, never a shell string, and every program in it is
// named by its absolute path in a system folder: a name alone would be
// looked up in the user's PATH (by Qt for pkexec, by pkexec for what it
// runs as root), where ~/.local/bin comes first.
class SystemExtensionManager {
public:
    static constexpr const char* kServiceName = "quorvanel-content-filter.service";

    enum class Outcome { Completed, NeedsUserApproval, Failed };
    // Why an activation did not complete, numbered like the system-extension
    // errors the content-filter manager explains to the user.
    enum ErrorCode {
        NoError = 0,
        UnknownError = 1,
        ExtensionNotFound = 4,
        RequestCanceled = 11,
        AuthorizationRequired = 13
    };
    struct ActivationResult {
        Outcome outcome = Outcome::Failed;
        int errorCode = UnknownError;
        QString errorDetail;
    };
    // What the system reports about the service right now.
    struct State {
        bool activated = false; // installed and enabled
        bool waitingForUser = false; // an approval prompt is open
        bool processRunning = false;
    };

    struct CommandResult {
        bool started = false;
        int exitCode = -1;
        QByteArray output;
    };
    using Runner = std::function<CommandResult(const QString& program, const QStringList& arguments)>;
    // Whether a unit may be handed to the service manager; sets the reason
    // when not.
    using UnitCheck = std::function<bool(const QString& unit, QString* reason)>;

    static SystemExtensionManager& shared();

    // Tests replace the runner: a headless machine has no polkit agent.
    void setRunner(Runner runner);
    void setUnitFile(const QString& path) { m_unitFile = path; }
    // The unit installed with the program, under the configured prefix,
    // unless a test named its own.
    QString unitFile() const;
    // By default a unit, and each program run for it, must be one only root
    // can change (its folders too): what they describe runs as root. Tests
    // whose unit lies in a temporary folder replace the check; an empty one
    // restores it.
    void setUnitCheck(UnitCheck check);
    // The absolute path of a system program (/usr/bin, /bin, /usr/sbin,
    // /sbin, in that order), resolved; empty when none is there.
    static QString systemProgram(const QString& name);

    QCoro::Task<ActivationResult> activate();
    QCoro::Task<State> probe();
    bool isActivationInProgress() const { return m_activating; }

private:
    SystemExtensionManager();
    static CommandResult runProcess(const QString& program, const QStringList& arguments);

    Runner m_runner;
    UnitCheck m_unitCheck;
    QString m_unitFile;
    bool m_activating = false;
};

} // namespace platform
