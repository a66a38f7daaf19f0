#include "SystemExtensionManager.h"

#include "InstallLocation.h"
#include "WaitingWork.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent>

#include <QCoroFuture>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcSystemExtension, "com.quorvanel.SystemExtension")

namespace platform {

SystemExtensionManager& SystemExtensionManager::shared()
{
    static SystemExtensionManager* instance = new SystemExtensionManager();
    return *instance;
}

SystemExtensionManager::SystemExtensionManager()
    : m_runner(&SystemExtensionManager::runProcess)
    , m_unitCheck(&InstallLocation::isSafeForRoot)
{
}

void SystemExtensionManager::setRunner(Runner runner)
{
    m_runner = runner ? std::move(runner) : Runner(&SystemExtensionManager::runProcess);
}

void SystemExtensionManager::setUnitCheck(UnitCheck check)
{
    m_unitCheck = check ? std::move(check) : UnitCheck(&InstallLocation::isSafeForRoot);
}

QString SystemExtensionManager::unitFile() const
{
    if (!m_unitFile.isEmpty())
        return m_unitFile;
    // Taken from where the build is installed, never from beside the running
    // program: a copy the user moved into ~/.local/bin would otherwise look
    // in ~/.local/lib, a folder the user (or anything running as the user)
    // can fill with a unit of their own.
    return InstallLocation::prefix() + QStringLiteral("/lib/systemd/system/") + QLatin1String(kServiceName);
}

QString SystemExtensionManager::enableHelper() const
{
    const QString helper = InstallLocation::prefix() + QStringLiteral("/libexec/quorvanel/quorvanel-enable-filter");
    const QFileInfo file(helper);
    QString reason;
    return file.isFile() && file.isExecutable() && m_unitCheck(file.canonicalFilePath(), &reason)
        ? file.canonicalFilePath()
        : QString();
}

SystemExtensionManager::Host SystemExtensionManager::realHost()
{
    Host h;
    h.root = ::geteuid() == 0;
    // systemd's own test for having booted the system: the folder exists
    // only while systemd runs as PID 1.
    h.serviceManager = QFileInfo(QStringLiteral("/run/systemd/system")).isDir()
        && !ProgramRunner::systemProgram(QStringLiteral("systemctl")).isEmpty();
    h.firewallTools = !ProgramRunner::systemProgram(QStringLiteral("iptables")).isEmpty()
        && !ProgramRunner::systemProgram(QStringLiteral("ip6tables")).isEmpty();
    if (!h.root) {
        const QString polkit = QStringLiteral("org.freedesktop.PolicyKit1");
        QDBusConnection bus = QDBusConnection::systemBus();
        QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
        h.authority = !ProgramRunner::systemProgram(QStringLiteral("pkexec")).isEmpty() && names
            && (names->isServiceRegistered(polkit).value()
                || names->activatableServiceNames().value().contains(polkit));
    }
    return h;
}

SystemExtensionManager::Host SystemExtensionManager::host() const { return m_hostOverride.value_or(realHost()); }

SystemExtensionManager::HostProblem SystemExtensionManager::hostProblem() const
{
    const Host h = host();
    if (!h.serviceManager)
        return HostProblem::NoServiceManager;
    if (!h.root && (!h.authority || m_authorityMissing))
        return HostProblem::NoAuthority;
    if (!h.firewallTools)
        return HostProblem::NoFirewallTools;
    return HostProblem::None;
}

SystemExtensionManager::CommandResult SystemExtensionManager::runProcess(
    const QString& program, const QStringList& arguments)
{
    // pkexec waits for the user at the prompt: give them time.
    return ProgramRunner::run(program, arguments, 10 * 60 * 1000);
}

QCoro::Task<SystemExtensionManager::ActivationResult> SystemExtensionManager::activate()
{
    return runAsAdministrator(Verb::enable);
}

QCoro::Task<SystemExtensionManager::ActivationResult> SystemExtensionManager::startService()
{
    return runAsAdministrator(Verb::start);
}

QCoro::Task<SystemExtensionManager::ActivationResult> SystemExtensionManager::runAsAdministrator(Verb verb)
{
    m_activating = true;
    const Runner runner = m_runner;
    const QString configured = unitFile();
    // systemctl links the path it is given, so it gets the resolved one: the
    // file that was checked is the file root's service manager will read.
    const QString unit = QFileInfo(configured).canonicalFilePath();
    if (unit.isEmpty() || !QFileInfo(unit).isFile()) {
        m_activating = false;
        qCWarning(lcSystemExtension) << "service unit missing:" << configured;
        co_return ActivationResult { Outcome::Failed, ExtensionNotFound,
            QStringLiteral("The filter's service file is missing: %1").arg(configured), {} };
    }
    // A unit that someone other than root could edit would let them choose
    // what the root service runs; it is treated like a missing one.
    if (QString reason; !m_unitCheck(unit, &reason)) {
        m_activating = false;
        qCWarning(lcSystemExtension).noquote() << "refusing service unit" << unit << "-" << reason;
        co_return ActivationResult { Outcome::Failed, ExtensionNotFound,
            QStringLiteral("The filter's service file cannot be trusted: %1").arg(reason), {} };
    }
    // Root runs systemctl itself; anyone else asks pkexec to run it as
    // root. Either way each program must be the system's own.
    const bool asRoot = host().root;
    const QString pkexec = asRoot ? QString() : ProgramRunner::systemProgram(QStringLiteral("pkexec"));
    const QString systemctl = ProgramRunner::systemProgram(QStringLiteral("systemctl"));
    QList<std::pair<const char*, QString>> programs { { "systemctl", systemctl } };
    if (!asRoot)
        programs.prepend({ "pkexec", pkexec });
    for (const auto& [name, path] : programs) {
        QString reason = QStringLiteral("not found in the system folders");
        if (!path.isEmpty() && m_unitCheck(path, &reason))
            continue;
        m_activating = false;
        qCWarning(lcSystemExtension).noquote() << "refusing to run" << name << path << "-" << reason;
        co_return ActivationResult { Outcome::Failed, UnknownError,
            QStringLiteral("%1 cannot be used to install the filter: %2").arg(QLatin1String(name), reason), {} };
    }
    // Enabling links the file that was checked; starting names the unit
    // that enabling linked, so nothing but the filter's service can start.
    QStringList command = verb == Verb::enable
        ? QStringList { systemctl, QStringLiteral("enable"), QStringLiteral("--now"), unit }
        : QStringList { systemctl, QStringLiteral("start"), QLatin1String(kServiceName) };
    // The installed unit is turned on by the package's own helper, whose
    // polkit action tells the user what the password is for. It takes no
    // argument but the one word for starting, so the prompt can allow
    // nothing else.
    if (const QString helper = enableHelper(); !asRoot && m_unitFile.isEmpty() && !helper.isEmpty()) {
        command = QStringList { helper };
        if (verb == Verb::start)
            command << QStringLiteral("start");
    }
    // The lambda is kept in a named future: GCC 12 destroys a capturing
    // lambda twice when it is a temporary inside a co_await expression.
    auto pending = QtConcurrent::run(
        waitingPool(), [=] { return asRoot ? runner(command.first(), command.mid(1)) : runner(pkexec, command); });
    const CommandResult r = co_await pending;
    m_activating = false;
    // The tool's own words go with every failure: they name what a sentence
    // of ours can only guess at ("Error getting authority", a unit error).
    // pkexec answers 126 and 127 itself; any other status, and the words
    // with it, are systemctl's (systemd's reason for a unit that failed).
    const bool pkexecSaid = !asRoot && (r.exitCode == 126 || r.exitCode == 127);
    const QString tool = pkexecSaid || (!asRoot && !r.started) ? QStringLiteral("pkexec") : QStringLiteral("systemctl");
    const QString said = QString::fromLocal8Bit(r.standardError).trimmed();
    ActivationResult result;
    if (r.exitCode != 0 && !said.isEmpty())
        result.toolMessage = QStringLiteral("%1: %2").arg(tool, said.left(600));
    if (!r.started) {
        result.errorDetail = QStringLiteral("%1 could not be started.").arg(tool);
    } else if (r.exitCode == 0) {
        result.outcome = Outcome::Completed;
        result.errorCode = NoError;
    } else if (!asRoot && r.exitCode == 126) {
        // The user dismissed the authentication prompt.
        result.errorCode = RequestCanceled;
        result.errorDetail = QStringLiteral("The authentication prompt was dismissed.");
    } else if (!asRoot && r.exitCode == 127) {
        // Not authorised, or nobody there to ask: without an authority or
        // an agent no prompt ever comes, which only pkexec's words tell.
        if (said.contains(QLatin1String("authority"), Qt::CaseInsensitive)
            || said.contains(QLatin1String("authentication agent"), Qt::CaseInsensitive))
            m_authorityMissing = true;
        result.outcome = Outcome::NeedsUserApproval;
        result.errorCode = AuthorizationRequired;
        result.errorDetail = QStringLiteral("The administrator's approval was not given.");
    } else {
        result.errorDetail = QStringLiteral("systemctl exited with status %1.").arg(r.exitCode);
    }
    qCInfo(lcSystemExtension) << (verb == Verb::enable ? "activation finished" : "start finished")
                              << int(result.outcome) << result.errorDetail << result.toolMessage;
    co_return result;
}

QCoro::Task<SystemExtensionManager::State> SystemExtensionManager::probe()
{
    const Runner runner = m_runner;
    const bool activating = m_activating;
    const QString systemctl = ProgramRunner::systemProgram(QStringLiteral("systemctl"));
    auto pending = QtConcurrent::run(waitingPool(), [=] {
        State s;
        const QString name = QString::fromLatin1(kServiceName);
        const CommandResult enabled = runner(systemctl, { QStringLiteral("is-enabled"), name });
        s.activated = enabled.started && enabled.exitCode == 0;
        const CommandResult active = runner(systemctl, { QStringLiteral("is-active"), name });
        s.processRunning = active.started && active.exitCode == 0;
        s.waitingForUser = activating;
        return s;
    });
    const State state = co_await pending;
    co_return state;
}

} // namespace platform
