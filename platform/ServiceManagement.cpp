/*
 * Installs, checks and removes the login entry that starts the background agent, either as a
 * systemd user unit or as an autostart file. backend() chooses between the two afresh on each
 * call, and the agent functions branch on it. The expected content is generated from
 * EnforcerProcess::executablePath() and compared with what is on disk, so an entry for another
 * copy of the program counts as not registered. A switch-off by the user shows as
 * RequiresApproval, and registering refuses until allowAgentAgain() has cleared it. Calls to
 * systemd block the calling thread.
 */
#include "ServiceManagement.h"

#include "EnforcerProcess.h"
#include "EnforcerUnitTemplate.h"
#include "InstallLocation.h"
#include "Paths.h"
#include "ProcessInfo.h"
#include "UserDefaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

Q_LOGGING_CATEGORY(lcServices, "com.quorvanel.Enforcer")

namespace platform {
namespace {

    constexpr const char* kSystemdService = "org.freedesktop.systemd1";
    constexpr const char* kSystemdPath = "/org/freedesktop/systemd1";
    constexpr const char* kSystemdManager = "org.freedesktop.systemd1.Manager";
    // readEntry() cuts a longer file off here instead of refusing it.
    constexpr qint64 kMaxEntryBytes = 64 * 1024;

    QString configHome()
    {
        // A private home wins over the XDG variable, and its folder is named config, without the
        // dot.
        const QString home = Paths::home();
        if (!home.isEmpty())
            return home + QStringLiteral("/config");
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative value is ignored; entries would otherwise land under whatever the working
        // directory happens to be.
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            return xdg;
        return QDir::homePath() + QStringLiteral("/.config");
    }

    QString agentArgument() { return QString::fromLatin1(ProcessInfo::kEnforcerArgument); }

    // Shared precondition of both Exec writers. A line break in the path would end the Exec line
    // early and turn the rest of the path into a line of its own.
    bool usablePath(const QString& executable)
    {
        return !executable.isEmpty() && QDir::isAbsolutePath(executable) && !executable.contains(QLatin1Char('\n'))
            && !executable.contains(QLatin1Char('\r')) && !executable.contains(QChar(0));
    }

    // Writes a file the session reads at login; atomically, so a crash leaves
    // either the old entry or the new one.
    std::optional<QString> writeEntry(const QString& path, const QByteArray& content)
    {
        // A returned string is the error text; nullopt means the file is in place. The register
        // functions below keep the same convention.
        if (!Paths::ensureDirectory(QFileInfo(path).absolutePath()))
            return QStringLiteral("Cannot create %1").arg(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // The result needs no check here: QSaveFile remembers a failed write, and commit() then
        // fails.
        file.write(content);
        if (!file.commit())
            return file.errorString();
        // Done after commit(), when the path names the new file: the owner may write, everyone may
        // read.
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return std::nullopt;
    }

    // A missing and an unreadable file both give nullopt, while an empty file gives an empty
    // array; callers take only the first as "no entry".
    std::optional<QByteArray> readEntry(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.read(kMaxEntryBytes);
    }

    // The keys of the [Desktop Entry] group, as written (no unescaping needed:
    // only whole values are compared).
    QHash<QString, QString> desktopEntryKeys(const QByteArray& content)
    {
        QHash<QString, QString> keys;
        bool inMainGroup = false;
        for (const QByteArray& raw : content.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                // Any other group header switches collecting off again, so an Exec inside a
                // desktop action group cannot replace the main one.
                inMainGroup = line == QStringLiteral("[Desktop Entry]");
                continue;
            }
            // Only the first equals sign splits, so a value may contain more of them. A line
            // without one gives -1 and a line with an empty key gives 0; both are dropped.
            const int eq = line.indexOf(QLatin1Char('='));
            if (!inMainGroup || eq <= 0 || line.startsWith(QLatin1Char('#')))
                continue;
            // A repeated key replaces the earlier value.
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        return keys;
    }

    // Hidden=true and X-GNOME-Autostart-enabled=false are how session settings
    // record that the user switched an entry off.
    bool switchedOff(const QHash<QString, QString>& keys)
    {
        // A missing key reads as an empty string, which matches neither word, so an entry with
        // neither key counts as switched on.
        return keys.value(QStringLiteral("Hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0
            || keys.value(QStringLiteral("X-GNOME-Autostart-enabled"))
                   .compare(QStringLiteral("false"), Qt::CaseInsensitive)
            == 0;
    }

    QString agentAutostartPath()
    {
        return ServiceManagement::autostartDirectory() + QLatin1Char('/')
            + QString::fromLatin1(ServiceManagement::kAgentAutostartName);
    }

    QString agentUnitPath()
    {
        return ServiceManagement::userUnitDirectory() + QLatin1Char('/')
            + QString::fromLatin1(ServiceManagement::kAgentUnitName);
    }

    std::optional<QByteArray> expectedAutostartEntry()
    {
        // No value means the program's path cannot be expressed in this format. The status then
        // becomes NotFound and registering stops before it writes anything.
        const std::optional<QString> exec = ServiceManagement::desktopExecLine(EnforcerProcess::executablePath());
        if (!exec)
            return std::nullopt;
        QString text;
        text += QStringLiteral("[Desktop Entry]\n");
        text += QStringLiteral("Type=Application\n");
        text += QStringLiteral("Name=Quorvanel background blocker\n");
        text += QStringLiteral("Comment=Keeps app blocks running while the Quorvanel window is closed\n");
        text += QStringLiteral("Exec=") + *exec + QLatin1Char('\n');
        text += QStringLiteral("NoDisplay=true\n");
        text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
        return text.toUtf8();
    }

    std::optional<QByteArray> expectedUnit()
    {
        const std::optional<QString> exec = ServiceManagement::unitExecStart(EnforcerProcess::executablePath());
        if (!exec)
            return std::nullopt;
        QString text = QString::fromUtf8(kEnforcerUnitTemplate);
        // The path arrives quoted and with each % doubled, because systemd expands specifiers in
        // this line.
        text.replace(QStringLiteral("{{EXEC_START}}"), *exec);
        return text.toUtf8();
    }

    // A reply in one form for success and failure: with ok set, the arguments hold the results;
    // otherwise errorName tells callers which failure it was.
    struct SystemdReply {
        bool ok = false;
        QVariantList arguments;
        QString errorName;
        QString errorMessage;
    };

    SystemdReply callSystemd(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kSystemdService),
            QString::fromLatin1(kSystemdPath), QString::fromLatin1(kSystemdManager), method);
        call.setArguments(arguments);
        // Waits up to 10 seconds. A time-out comes back as an error message, so ok covers it too.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
        SystemdReply result;
        result.ok = reply.type() == QDBusMessage::ReplyMessage;
        result.arguments = reply.arguments();
        result.errorName = reply.errorName();
        result.errorMessage = reply.errorMessage();
        // An absent unit is an ordinary answer before the first registration, so it is not logged.
        // systemdStatus() turns the same two names into NotRegistered.
        const bool missingUnit = result.errorName == QStringLiteral("org.freedesktop.systemd1.NoSuchUnit")
            || result.errorName == QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");
        if (!result.ok && !missingUnit)
            qCInfo(lcServices) << "systemd" << method << "failed:" << result.errorName << result.errorMessage;
        return result;
    }

    // Units outside systemd's own search path (a private QUORVANEL_HOME) are
    // named by their full path.
    QString unitReference()
    {
        // Both sides are cleaned before comparing, so a doubled or trailing slash makes no
        // difference. With neither variable set, both are ~/.config/systemd/user and the short
        // name is enough. If Paths::home() gives /tmp/q, the unit lies in
        // /tmp/q/config/systemd/user and the full path is returned.
        const QString standard = QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config/systemd/user"));
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString inSearchPath = xdg.isEmpty() ? standard : QDir::cleanPath(xdg + QStringLiteral("/systemd/user"));
        if (QDir::cleanPath(ServiceManagement::userUnitDirectory()) == inSearchPath)
            return QString::fromLatin1(ServiceManagement::kAgentUnitName);
        return agentUnitPath();
    }

    ServiceManagement::Status systemdStatus()
    {
        const std::optional<QByteArray> expected = expectedUnit();
        if (!expected)
            return ServiceManagement::Status::NotFound;
        const SystemdReply reply = callSystemd(
            QStringLiteral("GetUnitFileState"), { QString::fromLatin1(ServiceManagement::kAgentUnitName) });
        // Only the two "no such unit" errors mean that registering is the next step. Any other
        // failure, such as a time-out, says nothing about the unit and becomes NotFound.
        if (!reply.ok) {
            if (reply.errorName == QStringLiteral("org.freedesktop.systemd1.NoSuchUnit")
                || reply.errorName == QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"))
                return ServiceManagement::Status::NotRegistered;
            return ServiceManagement::Status::NotFound;
        }
        const QString state = reply.arguments.value(0).toString();
        // The prefix also covers masked-runtime, a mask that lasts until the next boot.
        if (state.startsWith(QStringLiteral("masked")))
            return ServiceManagement::Status::RequiresApproval;
        // Being enabled is not enough: the file must match the expected text byte for byte. A unit
        // written for another program path or from a different template therefore reads as
        // NotRegistered, and registering rewrites it.
        if (state == QStringLiteral("enabled") || state == QStringLiteral("enabled-runtime"))
            return readEntry(agentUnitPath()) == expected ? ServiceManagement::Status::Enabled
                                                          : ServiceManagement::Status::NotRegistered;
        if (state == QStringLiteral("bad"))
            return ServiceManagement::Status::NotFound;
        // What is left, such as disabled, can be put right by registering.
        return ServiceManagement::Status::NotRegistered;
    }

    std::optional<QString> systemdRegister()
    {
        const std::optional<QByteArray> unit = expectedUnit();
        if (!unit)
            return QStringLiteral("The program's location cannot be written into a service file.");
        // Checked before the first write, so that a mask set by the user stays untouched.
        if (systemdStatus() == ServiceManagement::Status::RequiresApproval)
            return QStringLiteral("The background blocker was switched off (masked) and must be allowed again.");
        if (std::optional<QString> error = writeEntry(agentUnitPath(), *unit))
            return error;
        // systemd has to read the new file before it is enabled and started; otherwise the start
        // could use a definition it still holds in memory. An error from here on leaves the file
        // written, and registering can simply be repeated.
        SystemdReply reply = callSystemd(QStringLiteral("Reload"), {});
        if (!reply.ok)
            return reply.errorMessage;
        // The flags are runtime = false, so the links survive a reboot, and force = true, so links
        // that are in the way get replaced.
        reply = callSystemd(QStringLiteral("EnableUnitFiles"), { QStringList { unitReference() }, false, true });
        if (!reply.ok)
            return reply.errorMessage;
        // A second agent started here exits at once when one already holds the
        // lock; otherwise the service manager now keeps one running.
        reply = callSystemd(QStringLiteral("StartUnit"),
            { QString::fromLatin1(ServiceManagement::kAgentUnitName), QStringLiteral("replace") });
        // A good reply means the start job was queued, not that the agent is already running.
        if (!reply.ok)
            return reply.errorMessage;
        return std::nullopt;
    }

    std::optional<QString> systemdUnregister()
    {
        // Disabled while the file still exists; the reload after its removal makes systemd drop
        // the definition. No stop is sent, so an agent that is running now keeps running.
        const SystemdReply reply = callSystemd(QStringLiteral("DisableUnitFiles"),
            { QStringList { QString::fromLatin1(ServiceManagement::kAgentUnitName) }, false });
        QFile::remove(agentUnitPath());
        callSystemd(QStringLiteral("Reload"), {});
        // Looked at last, so a failed disable is reported but does not keep the file from being
        // removed.
        if (!reply.ok)
            return reply.errorMessage;
        return std::nullopt;
    }

    ServiceManagement::Status autostartStatus()
    {
        const std::optional<QByteArray> expected = expectedAutostartEntry();
        if (!expected)
            return ServiceManagement::Status::NotFound;
        const std::optional<QByteArray> content = readEntry(agentAutostartPath());
        if (!content)
            return ServiceManagement::Status::NotRegistered;
        const QHash<QString, QString> keys = desktopEntryKeys(*content);
        // Tested before the Exec comparison: a switched-off entry that also points to another copy
        // must stay RequiresApproval. As NotRegistered it would be rewritten and thereby switched
        // on again.
        if (switchedOff(keys))
            return ServiceManagement::Status::RequiresApproval;
        // An entry left by a copy of the program that lives elsewhere starts the
        // wrong file: it counts as missing so registering rewrites it.
        if (keys.value(QStringLiteral("Exec")) != desktopEntryKeys(*expected).value(QStringLiteral("Exec")))
            return ServiceManagement::Status::NotRegistered;
        // Only Exec has to match here, unlike the unit, whose whole text is compared: an entry
        // with an edited name or comment still counts as enabled.
        return ServiceManagement::Status::Enabled;
    }

    std::optional<QString> autostartRegister()
    {
        const std::optional<QByteArray> entry = expectedAutostartEntry();
        if (!entry)
            return QStringLiteral("The program's location cannot be written into an autostart entry.");
        // Never override the user's own decision to switch the entry off.
        if (autostartStatus() == ServiceManagement::Status::RequiresApproval)
            return QStringLiteral("The background blocker was switched off in the session's startup settings.");
        return writeEntry(agentAutostartPath(), *entry);
    }

} // namespace

ServiceManagement::Backend ServiceManagement::backend()
{
    // Any value other than these two words is ignored, and the session bus is asked instead.
    const QByteArray forced = qgetenv("QUORVANEL_SERVICE_BACKEND");
    if (forced == "autostart")
        return Backend::Autostart;
    if (forced == "systemd")
        return Backend::Systemd;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QString::fromLatin1(kSystemdService)).value())
        return Backend::Systemd;
    // Also reached when there is no session bus or the question to it fails, since a failed reply
    // reads as false.
    return Backend::Autostart;
}

// Returns the display variables known to the user's systemd manager. Every failure gives an empty
// map, the same as a session that has set none of them yet, so a caller can just ask again.
QHash<QString, QString> ServiceManagement::sessionDisplayEnvironment()
{
    QHash<QString, QString> result;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return result;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kSystemdService),
        QString::fromLatin1(kSystemdPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({ QString::fromLatin1(kSystemdManager), QStringLiteral("Environment") });
    // Asked every second while the agent has no display: a short wait.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // Get wraps the property in a variant; inside is a list of NAME=value strings.
    const QStringList assignments = qdbus_cast<QStringList>(reply.arguments().first().value<QDBusVariant>().variant());
    static const QSet<QString> wanted { QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XAUTHORITY") };
    for (const QString& assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // DISPLAY=:0 is stored as DISPLAY with the value :0. For DISPLAY= the sign is at 7 and the
        // size is 8, so the last test fails and the empty value is left out.
        if (eq > 0 && wanted.contains(assignment.left(eq)) && eq + 1 < assignment.size())
            result.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return result;
}

ServiceManagement::Status ServiceManagement::agentStatus()
{
    return backend() == Backend::Systemd ? systemdStatus() : autostartStatus();
}

std::optional<QString> ServiceManagement::registerAgent()
{
    return backend() == Backend::Systemd ? systemdRegister() : autostartRegister();
}

// The switch-off has to be cleared first, because registerAgent() refuses while the status is
// RequiresApproval.
std::optional<QString> ServiceManagement::allowAgentAgain()
{
    if (backend() == Backend::Systemd) {
        // The false asks for the lasting mask to be removed, not one that only holds until reboot.
        const SystemdReply reply = callSystemd(
            QStringLiteral("UnmaskUnitFiles"), { QStringList { QString::fromLatin1(kAgentUnitName) }, false });
        if (!reply.ok)
            return reply.errorMessage;
    } else if (autostartStatus() == Status::RequiresApproval && !QFile::remove(agentAutostartPath())) {
        // The entry is deleted rather than edited: once it is gone the status is NotRegistered,
        // and registerAgent() writes a fresh one.
        return QStringLiteral("The switched-off autostart entry cannot be replaced.");
    }
    return registerAgent();
}

std::optional<QString> ServiceManagement::unregisterAgent()
{
    if (backend() == Backend::Systemd)
        return systemdUnregister();
    const QString path = agentAutostartPath();
    // A file that is already gone counts as success, so a second call does no harm.
    if (QFile::exists(path) && !QFile::remove(path))
        return QStringLiteral("Cannot remove %1").arg(path);
    return std::nullopt;
}

// Unlike the agent's entry, this one is not checked for which program it starts: if it exists and
// is not switched off, it is Enabled. registerEnforcerAgent() removes it only in that state, so a
// switched-off entry keeps the user's choice on record.
ServiceManagement::Status ServiceManagement::mainAppStatus()
{
    const std::optional<QByteArray> content
        = readEntry(autostartDirectory() + QLatin1Char('/') + QString::fromLatin1(kMainAppAutostartName));
    if (!content)
        return Status::NotRegistered;
    return switchedOff(desktopEntryKeys(*content)) ? Status::RequiresApproval : Status::Enabled;
}

std::optional<QString> ServiceManagement::unregisterMainApp()
{
    const QString path = autostartDirectory() + QLatin1Char('/') + QString::fromLatin1(kMainAppAutostartName);
    if (QFile::exists(path) && !QFile::remove(path))
        return QStringLiteral("Cannot remove %1").arg(path);
    return std::nullopt;
}

void ServiceManagement::registerEnforcerAgent()
{
    // The agent must not start or register itself.
    if (ProcessInfo::isEnforcerAgent())
        return;
    // The agent replaces the window as what starts at login.
    if (mainAppStatus() == Status::Enabled)
        unregisterMainApp();
    // Comes before the installation checks, so a build tree still gets a running agent, just no
    // login entry.
    EnforcerProcess::ensureEnforcerRunning();
    // Only an installed copy registers itself: a build tree that registered
    // would leave a login entry pointing into a folder that comes and goes.
    if (!InstallLocation::isInstalled(EnforcerProcess::executablePath()))
        return;
    if (InstallLocation::isDevelopmentRun())
        return;
    registerLoginItem();
}

void ServiceManagement::registerLoginItem()
{
    // Covers RequiresApproval as well: registerAgent() then returns its refusal, which is logged,
    // and the entry stays switched off.
    if (agentStatus() != Status::Enabled) {
        if (const std::optional<QString> error = registerAgent())
            qCInfo(lcServices) << "Registering the background blocker failed:" << *error;
    }
    // Set even when registering failed: it records that the login item is wanted, not that it
    // exists.
    UserDefaults::standard().setBool(kLoginItemWantedKey, true);
}

QString ServiceManagement::autostartDirectory() { return configHome() + QStringLiteral("/autostart"); }

QString ServiceManagement::userUnitDirectory() { return configHome() + QStringLiteral("/systemd/user"); }

// Builds the Exec value in two passes, quoting first and escaping second; nullopt when the path
// cannot be written.
std::optional<QString> ServiceManagement::desktopExecLine(const QString& executable)
{
    if (!usablePath(executable))
        return std::nullopt;
    // Inside a quoted argument ", `, $ and \ take a backslash; then the
    // value's own escaping doubles every backslash. A literal % would have to
    // be written %%, which GLib-based sessions fail to launch, so such a path
    // is refused rather than silently broken.
    if (executable.contains(QLatin1Char('%')))
        return std::nullopt;
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString line = QLatin1Char('"') + quoted + QStringLiteral("\" ") + agentArgument();
    // Has to run after the quoting, so that the backslashes added there are doubled too. The path
    // /opt/a$b is "/opt/a\$b" after the loop and "/opt/a\\$b" here; a backslash in the path itself
    // ends up as four.
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return line;
}

std::optional<QString> ServiceManagement::unitExecStart(const QString& executable)
{
    if (!usablePath(executable))
        return std::nullopt;
    // systemd refuses program paths holding quotes, backslashes or control
    // characters however they are escaped; it expands % specifiers, but not
    // $ variables, in the program path.
    QString quoted;
    for (const QChar c : executable) {
        // The range test also catches tabs and other control characters that usablePath() lets
        // through.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('\'') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return std::nullopt;
        quoted += c;
        // /opt/50%/app is written as /opt/50%%/app, which systemd reads back as a single %.
        if (c == QLatin1Char('%'))
            quoted += c;
    }
    // The quotes keep a path with spaces in one piece; the argument stays outside them as a word
    // of its own.
    return QLatin1Char('"') + quoted + QStringLiteral("\" ") + agentArgument();
}

} // namespace platform
