/*
 * Decides whether the process at the other end of a Unix socket may be served. verify takes the
 * credentials the kernel recorded, compares the uid with root and consoleUser, compares the peer's
 * executable with the one ownIdentity found, and last checks that the process still has the
 * recorded uid. The first failed check returns a Verdict that is not accepted and carries a
 * reason. The source of the console user is process-wide state and can be replaced.
 */
#include "HostsHelperPeer.h"

#include <QByteArray>
#include <QFile>

#include <systemd/sd-login.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

namespace webblock {

namespace {

    // Effective uid from /proc/<pid>/status ("Uid: real effective saved fs").
    bool effectiveUid(pid_t pid, uid_t* uid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("Uid:"))
                continue;
            // For "Uid: 1000 0 0 0" the fields are 1000, 0, 0, 0, and index 1 gives the effective
            // uid 0, not the real uid 1000.
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            if (fields.size() < 2)
                return false;
            bool ok = false;
            const uint value = fields.at(1).toUInt(&ok);
            if (!ok)
                return false;
            *uid = value;
            return true;
        }
        return false;
    }

    HostsHelperPeer::ConsoleUserSource& consoleUserSource()
    {
        static HostsHelperPeer::ConsoleUserSource source;
        return source;
    }

} // namespace

std::optional<uid_t> HostsHelperPeer::consoleUser()
{
    // An empty std::function tests false, which is how setting one brings back the logind lookup.
    if (const auto& source = consoleUserSource())
        return source();
    uid_t uid = 0;
    char* session = nullptr;
    const int result = ::sd_seat_get_active("seat0", &session, &uid);
    // The session name is allocated for the caller and unused here. It starts as null, so freeing
    // it is also fine when the call failed.
    std::free(session);
    if (result < 0)
        return std::nullopt;
    return uid;
}

void HostsHelperPeer::setConsoleUserSource(ConsoleUserSource source) { consoleUserSource() = std::move(source); }

bool HostsHelperPeer::ownIdentity(Identity* identity)
{
    // stat follows the link to the file itself, so the identity is a device and inode pair and
    // does not depend on the path it was started by.
    struct stat info { };
    if (::stat("/proc/self/exe", &info) != 0)
        return false;
    identity->device = info.st_dev;
    identity->inode = info.st_ino;
    return true;
}

HostsHelperPeer::Verdict HostsHelperPeer::verify(int fd, const Identity& expected)
{
    Verdict verdict;
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials) {
        verdict.reason = QStringLiteral("no peer credentials: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return verdict;
    }
    verdict.pid = credentials.pid;
    verdict.uid = credentials.uid;
    if (credentials.pid <= 0) {
        verdict.reason = QStringLiteral("peer has no process id");
        return verdict;
    }
    // With nobody at the console consoleUser returns nothing, which is unequal to every uid, so
    // only root passes.
    if (credentials.uid != 0 && credentials.uid != consoleUser()) {
        verdict.reason = QStringLiteral("peer is neither root nor the user at the console");
        return verdict;
    }

    const QByteArray exe = QByteArray("/proc/") + QByteArray::number(credentials.pid) + "/exe";
    struct stat info { };
    if (::stat(exe.constData(), &info) != 0) {
        verdict.reason = QStringLiteral("cannot inspect the peer's executable: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return verdict;
    }
    // Both numbers are needed, as inodes are unique only within one device. A copy of the
    // executable has its own inode and is refused.
    if (info.st_dev != expected.device || info.st_ino != expected.inode) {
        verdict.reason = QStringLiteral("peer runs a different executable");
        return verdict;
    }

    uid_t running = 0;
    // If a process of uid 1000 connected and its pid now belongs to one of uid 1001, the two
    // differ and the peer is refused. A process that has gone fails as well, because its status
    // file cannot be read.
    if (!effectiveUid(credentials.pid, &running) || running != credentials.uid) {
        verdict.reason = QStringLiteral("peer process changed owner since it connected");
        return verdict;
    }
    verdict.accepted = true;
    return verdict;
}

} // namespace webblock
