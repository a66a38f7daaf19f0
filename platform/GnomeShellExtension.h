#pragma once

#include <QDBusConnection>
#include <QString>

#include <QCoroTask>

namespace platform {

// Our GNOME Shell extension as GNOME Shell sees it, and the user's one-click
// install. GNOME Shell answers on its own extensions interface
// (org.gnome.Shell.Extensions on /org/gnome/Shell); on Wayland it reads the
// extensions folders only when the session starts.
class GnomeShellExtension {
public:
    static inline const QString kUuid = QStringLiteral("front-app@quorvanel.trevanholt.com");
    static inline const QString kShellService = QStringLiteral("org.gnome.Shell");
    static inline const QString kShellPath = QStringLiteral("/org/gnome/Shell");
    static inline const QString kExtensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
    // Posted by the window once it installed or enabled the extension, so
    // that the agent asks the shell again at once.
    static constexpr const char* kChangedNotification = "com.trevanholt.Quorvanel.FrontAppExtensionChanged";

    // Why the extension does not report the app in front. Stored in the
    // agent's heartbeat by token, so the window can say it.
    enum class Setup {
        Reporting, // nothing to ask of the user
        Missing, // not installed for this user nor system-wide
        NextLogin, // installed, but GNOME reads it only at the next login
        Disabled, // installed and known, switched off
        ExtensionsOff, // GNOME runs no user extensions at all
        OutOfDate, // this GNOME version does not run it
        Failed, // GNOME reports an error in it
        Silent, // GNOME says it runs, yet it does not answer
    };
    struct Status {
        Setup setup = Setup::Reporting;
        QString detail; // GNOME's own error text, one line
        bool operator==(const Status&) const = default;
    };

    static QString token(Setup setup);
    // Reporting for an empty or unknown token.
    static Setup setupForToken(const QString& token);

    // $XDG_DATA_HOME/gnome-shell/extensions/<uuid>.
    static QString userDirectory();
    // Installed for this user or system-wide.
    static bool isInstalled();

    // Asks GNOME Shell about an extension that does not answer.
    static QCoro::Task<Status> askShell(QDBusConnection bus);

    // The outcome of the user's click.
    enum class Outcome {
        Running,
        NextLogin, // enabled from the next login on
        InstalledOnly, // known from the next login on, then enabled by another click
        Failed,
    };
    struct InstallResult {
        Outcome outcome = Outcome::Failed;
        QString error; // why it failed, for the user
    };
    // Copies the shipped extension into the user's folder and enables it:
    // through the shell when it already knows the extension, otherwise with
    // `gnome-extensions enable` (which records it for the next login) where
    // that tool exists. Call only when the user asked for it.
    static QCoro::Task<InstallResult> installAndEnable(QDBusConnection bus);

    // The copy alone; false with `error` set when it could not be written.
    static bool copyShippedFiles(QString* error = nullptr);

private:
    static bool copyFiles(QString* error);
};

} // namespace platform
