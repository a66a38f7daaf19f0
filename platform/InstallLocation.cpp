#include "InstallLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#ifndef QV_INSTALL_PREFIX
#error "QV_INSTALL_PREFIX must name the configured install prefix"
#endif

namespace platform {

namespace {

    // A folder as written and as resolved: /proc/self/exe always names the
    // resolved file, so a folder reached through a symbolic link must match too.
    QStringList spellings(const QString& folder)
    {
        QStringList out { QDir::cleanPath(folder) };
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != out.first())
            out << canonical;
        return out;
    }

    bool isBelow(const QString& path, const QString& folder)
    {
        const QStringList candidates = spellings(folder);
        return std::any_of(candidates.begin(), candidates.end(),
            [&](const QString& candidate) { return candidate == u'/' || path.startsWith(candidate + u'/'); });
    }

    bool isDirectlyIn(const QString& path, const QString& folder)
    {
        return spellings(folder).contains(QFileInfo(path).absolutePath());
    }

} // namespace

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

QString InstallLocation::prefix() { return QDir::cleanPath(QStringLiteral(QV_INSTALL_PREFIX)); }

QString InstallLocation::userProgramFolder() { return QDir::homePath() + QStringLiteral("/.local/bin"); }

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

bool InstallLocation::isInstallPath(const QString& executable)
{
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable))
        return false;
    const QString path = QDir::cleanPath(executable);
    // Only the copy itself counts in the user's folder: anything else there
    // (or below it) was put there by something other than this program.
    return isBelow(path, prefix()) || isDirectlyIn(path, userProgramFolder());
}

bool InstallLocation::isInstalled(const QString& executable)
{
    return isInstallPath(executable) && !isDevelopmentRun();
}

bool InstallLocation::isSafeForRoot(const QString& path, QString* reason)
{
    QString current = QFileInfo(path).canonicalFilePath();
    if (current.isEmpty()) {
        *reason = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    for (;;) {
        struct stat info { };
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            *reason = QStringLiteral("cannot inspect %1").arg(current);
            return false;
        }
        // A sticky folder (like /tmp) still lets others swap what lies in it
        // unless they own it, so it counts as unsafe too.
        if (info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *reason = QStringLiteral("%1 can be changed by a user other than root").arg(current);
            return false;
        }
        if (current == u'/')
            return true;
        current = QFileInfo(current).absolutePath();
    }
}

} // namespace platform
