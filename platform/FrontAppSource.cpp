/*
 * Holds the state that desktop informants share: whether the source is ready, which application is
 * in front and what setup the user still owes. Derived sources pass raw readings to the protected
 * setters, which compare them with the stored values and emit a signal only on a change. New
 * windows are passed on without being stored. The static helpers use the environment, the session
 * bus and /proc to tell which desktop runs and which program is behind a process or bus name.
 */
#include "FrontAppSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFrontApp, "com.quorvanel.FrontAppSource")

namespace platform {

bool FrontAppSource::sessionDesktopIs(const QStringList& desktops)
{
    // A desktop may name itself and what it derives from ("ubuntu:GNOME").
    QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The second variable counts only when the first yields no name at all: "ubuntu:GNOME" gives
    // two names, and XDG_SESSION_DESKTOP is then not read.
    if (names.isEmpty())
        names << qEnvironmentVariable("XDG_SESSION_DESKTOP");
    for (const QString& name : std::as_const(names))
        for (const QString& desktop : desktops)
            if (name.trimmed().compare(desktop, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool FrontAppSource::processRuns(qint64 pid, const QStringList& programs)
{
    if (pid <= 0)
        return false;
    // An unreadable link (the process has ended, or access is denied) gives an empty string, which
    // the last line turns into false.
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // Replaced on disk by an update since it started.
    if (program.endsWith(QLatin1String(" (deleted)")))
        program.chop(10);
    // Only the file name is compared, with case: "/usr/bin/gnome-shell" matches "gnome-shell".
    return !program.isEmpty() && programs.contains(QFileInfo(program).fileName());
}

bool FrontAppSource::serviceOwnerRuns(const QDBusConnection& bus, const QString& service, const QStringList& programs)
{
    const QDBusConnectionInterface* interface = bus.interface();
    if (!interface)
        return false;
    // Asks the bus and waits for its reply; a name without an owner gives an invalid one.
    const auto pid = interface->servicePid(service);
    if (!pid.isValid())
        return false;
    if (processRuns(qint64(pid.value()), programs))
        return true;
    qCWarning(lcFrontApp).noquote() << QStringLiteral("%1 is owned by process %2, which is not %3: not heard")
                                           .arg(service)
                                           .arg(pid.value())
                                           .arg(programs.join(QStringLiteral(" or ")));
    return false;
}

void FrontAppSource::reportFront(qint64 pid, const QString& appId)
{
    if (pid < 0)
        pid = 0;
    // Some desktops name the app but not its process.
    const bool something = pid > 0 || !appId.isEmpty();
    if (pid == m_frontPid && (something ? appId : QString()) == m_frontAppId)
        return;
    // Stored before the signal goes out, so a slot that reads frontPid or frontAppId sees the new
    // application.
    m_frontPid = pid;
    m_frontAppId = something ? appId : QString();
    if (something)
        emit activated(pid, m_frontAppId);
    else
        emit deactivated();
}

void FrontAppSource::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    qCInfo(lcFrontApp).noquote() << name() << (ready ? "reports the app in front" : "does not report the app in front");
    // Runs after m_ready has changed, so listeners get deactivated first and readyChanged second,
    // and isReady is already false in both.
    if (!ready)
        reportFront(0, {});
    emit readyChanged();
}

void FrontAppSource::setSetupNeeded(const QString& token, const QString& detail)
{
    if (token == m_setupNeeded && detail == m_setupDetail)
        return;
    m_setupNeeded = token;
    m_setupDetail = detail;
    if (!token.isEmpty())
        qCInfo(lcFrontApp).noquote() << name() << "needs the user:"
                                     << (detail.isEmpty() ? token : token + QLatin1Char(' ') + detail);
    emit setupNeededChanged();
}

void FrontAppSource::reportOpened(qint64 pid, const QString& appId)
{
    // Nothing is remembered here, so two windows of one application give two signals.
    if (pid > 0 || !appId.isEmpty())
        emit windowOpened(pid, appId);
}

} // namespace platform
