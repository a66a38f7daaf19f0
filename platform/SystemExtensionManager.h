#pragma once

#include "ProgramRunner.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace platform {

// Installs and starts the root content-filter daemon as a systemd system
// service, or starts it again once installed. The administrator's approval is polkit's prompt for pkexec; a
// program already running as root runs the command itself. Every program in
// the command is a system program of ProgramRunner's: pkexec would look a
// bare name up in the user's PATH for what it runs as root.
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
        // The elevation tool's own words on a failure ("pkexec: Error
        // getting authority: …"), empty when it said nothing.
        QString toolMessage;
    };
    // What the system reports about the service right now.
    struct State {
        bool activated = false; // installed and enabled
        bool waitingForUser = false; // an approval prompt is open
        bool processRunning = false;
    };

    using CommandResult = ProgramRunner::Result;

    // What this computer lacks for the filter service, in the order it is
    // told: each one makes the ones after it moot.
    enum class HostProblem {
        None,
        NoServiceManager, // systemd is not PID 1 (containers, some WSL setups)
        NoAuthority, // no polkit authority or agent to ask for the password
        NoFirewallTools, // iptables or ip6tables missing
    };
    // The facts the problems are read from.
    struct Host {
        bool serviceManager = true;
        bool authority = true;
        bool firewallTools = true;
        bool root = false;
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

    // The real facts of this computer, unless a test set its own.
    Host host() const;
    // Also forgets an authority found missing: a new computer, as it were.
    void setHostForTesting(std::optional<Host> host)
    {
        m_hostOverride = host;
        m_authorityMissing = false;
    }
    // The first problem of host(); an authority pkexec found missing during
    // this run counts too, since only asking finds a missing agent.
    HostProblem hostProblem() const;

    // Installs (links and enables) the unit and starts it.
    QCoro::Task<ActivationResult> activate();
    // Starts the enabled unit whose process has stopped (stopped by hand,
    // or given up on by systemd after its restarts).
    QCoro::Task<ActivationResult> startService();
    QCoro::Task<State> probe();
    bool isActivationInProgress() const { return m_activating; }

private:
    enum class Verb { enable, start };

    SystemExtensionManager();
    QCoro::Task<ActivationResult> runAsAdministrator(Verb verb);
    static CommandResult runProcess(const QString& program, const QStringList& arguments);

    static Host realHost();
    // The package's helper that enables the installed unit; empty when it
    // is not installed, or not safe for root.
    QString enableHelper() const;

    Runner m_runner;
    std::optional<Host> m_hostOverride;
    bool m_authorityMissing = false;
    UnitCheck m_unitCheck;
    QString m_unitFile;
    bool m_activating = false;
};

} // namespace platform
