#include "InstallLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

QString InstallLocation::ownExecutable()
{
    // /proc/self/exe keeps naming the file we were started from; once that
    // file is replaced the link text gains " (deleted)", and the path is the
    // one a successor must be started from.
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

bool InstallLocation::isDevelopmentRun()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("TracerPid:") && line.mid(10).trimmed() != "0")
                return true;
        }
    }
    const QString exe = ownExecutable();
    if (exe.isEmpty())
        return false;
    QDir dir = QFileInfo(exe).dir();
    for (int depth = 0; depth < 8; ++depth) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return true;
        if (!dir.cdUp())
            break;
    }
    return false;
}

bool InstallLocation::isInstalled(const QString& executable)
{
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable) || isDevelopmentRun())
        return false;
    const QString path = QDir::cleanPath(executable);
    QStringList prefixes { QStringLiteral("/usr/"), QStringLiteral("/opt/"), QStringLiteral("/app/"),
        QStringLiteral("/snap/") };
    prefixes << QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local")) + QLatin1Char('/');
    for (const QString& prefix : prefixes) {
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace platform
