#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace platform {

// Registers the enforcer agent with the user's service manager so it starts
// at login: a systemd user unit where a systemd user manager answers on the
// session bus, otherwise an XDG autostart entry.
class ServiceManagement {
public:
    // Same meaning as the service states the warning card talks about.
    enum class Status {
        NotRegistered, // no entry (or a stale one for another executable)
        Enabled, // starts at login with this executable
        RequiresApproval, // the user switched it off (masked unit, hidden autostart entry);
                          // only the user can allow it again
        NotFound, // the entry cannot be formed: no executable, unit manager error
    };
    enum class Backend { Systemd, Autostart };

    static constexpr const char* kAgentUnitName = "com.trevanholt.Quorvanel.Enforcer.service";
    static constexpr const char* kAgentAutostartName = "com.trevanholt.Quorvanel.Enforcer.desktop";
    static constexpr const char* kMainAppAutostartName = "com.trevanholt.Quorvanel.desktop";
    static inline const QString kLoginItemWantedKey = QStringLiteral("mac.enforcer.loginItemWanted");

    // Systemd when org.freedesktop.systemd1 answers on the session bus;
    // QUORVANEL_SERVICE_BACKEND=autostart|systemd overrides.
    static Backend backend();

    static Status agentStatus();
    // Writes and enables the agent's entry; the answer is an error text, none when done.
    static std::optional<QString> registerAgent();
    static std::optional<QString> unregisterAgent();
    // registerAgent after the user asked for the agent back: a masked unit is
    // unmasked, a hidden autostart entry replaced.
    static std::optional<QString> allowAgentAgain();

    // An autostart entry that starts the window itself at login.
    static Status mainAppStatus();
    static std::optional<QString> unregisterMainApp();

    // The whole registration the focus settings ask for whenever protection
    // or a waiting period starts: never reports failure, does nothing in the
    // agent, starts an agent when none is alive, and registers the login
    // entry only for an installed copy (see registerLoginItem).
    static void registerEnforcerAgent();
    // The installed-copy half of registerEnforcerAgent: registers the agent
    // unless it is enabled already (errors ignored) and records that the
    // user wants it (`mac.enforcer.loginItemWanted`).
    static void registerLoginItem();

    // Where the entries live: $XDG_CONFIG_HOME/autostart (or
    // $QUORVANEL_HOME/config/autostart) and the matching systemd/user folder.
    static QString autostartDirectory();
    static QString userUnitDirectory();

    // The Exec= line / ExecStart= value that starts `executable` as the agent,
    // quoted so the path survives (spaces, quotes, $); none for a path that
    // cannot be written into the file (relative, line breaks; % for autostart;
    // quotes, backslashes and control characters for systemd, which refuses them).
    static std::optional<QString> desktopExecLine(const QString& executable);
    static std::optional<QString> unitExecStart(const QString& executable);

    // The display variables (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY) the
    // session has handed to the user's service manager; empty without one.
    // An agent started before the session had a display learns it here.
    static QHash<QString, QString> sessionDisplayEnvironment();
};

} // namespace platform
