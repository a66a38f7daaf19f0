#include "MainWindowGuard.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/EnforcerProcess.h"
#include "platform/ProcessInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcWindowGuard, "com.quorvanel.Enforcer")

using platform::EnforcerProcess;

namespace enforcement {
namespace {
    int s_lockDescriptor = -1;
    QString s_lastError;
} // namespace

MainWindowGuard::Outcome MainWindowGuard::ensureSingleMainWindow(int argc, char* argv[])
{
    if (platform::ProcessInfo::isEnforcerAgent() || platform::ProcessInfo::isHostsHelper())
        return Outcome::NotWindowRole;
    if (s_lockDescriptor >= 0)
        return Outcome::Primary;
    bool openFailed = false;
    errno = 0;
    const int fd
        = EnforcerProcess::lockFile(QString::fromLatin1(EnforcerProcess::kMainWindowLockFileName), &openFailed);
    if (fd >= 0) {
        s_lockDescriptor = fd;
        return Outcome::Primary;
    }
    if (openFailed) {
        // Not a second launch: the file itself is out of reach. Exiting here
        // would leave the user with no window and no word why.
        s_lastError
            = QStringLiteral("Cannot open %1: %2")
                  .arg(EnforcerProcess::supportFilePath(QString::fromLatin1(EnforcerProcess::kMainWindowLockFileName)),
                      QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
        qCWarning(lcWindowGuard).noquote() << s_lastError << "- starting without the single-window check";
        return Outcome::LockUnavailable;
    }

    // D-Bus wants an application object; the window role has none yet.
    std::unique_ptr<QCoreApplication> temporary;
    if (!QCoreApplication::instance())
        temporary = std::make_unique<QCoreApplication>(argc, argv);
    postFocusMainWindow();
    return Outcome::AlreadyRunning;
}

QString MainWindowGuard::lastError() { return s_lastError; }

int MainWindowGuard::lockDescriptor() { return s_lockDescriptor; }

void MainWindowGuard::releaseLock()
{
    EnforcerProcess::unlockFile(s_lockDescriptor);
    s_lockDescriptor = -1;
}

void MainWindowGuard::installFocusObserver(QObject* context, std::function<void()> focus)
{
    QObject::connect(&platform::DistributedNotificationCenter::shared(),
        &platform::DistributedNotificationCenter::posted, context,
        [focus = std::move(focus)](const QString& name, const QString&) {
            if (name == QLatin1String(kFocusMainWindowNotification))
                focus();
        });
}

bool MainWindowGuard::postFocusMainWindow()
{
    const bool sent = platform::DistributedNotificationCenter::shared().post(
        QString::fromLatin1(kFocusMainWindowNotification), QString::number(platform::ProcessInfo::pid()));
    // A signal is only queued by send(); a round trip on the same connection
    // makes sure it left before a process that is about to exit goes away.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (sent && bus.isConnected() && bus.interface())
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    return sent;
}

} // namespace enforcement
