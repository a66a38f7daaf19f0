/*
 * Reads process facts through one directory descriptor: list() walks the numeric entries, and the
 * per-pid lookups resolve names such as 1234/exe relative to it. Only list() retries an open that
 * failed in the constructor; until that works the lookups return their failure value. list() also
 * moves the descriptor's read position, so calls on one object must not overlap. Nothing pins a
 * process between calls, so a listed pid may be gone or reused when it is looked up.
 */
#include "ProcDirectory.h"

#include <QList>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

    // What getdents64 writes; glibc declares no such type for the raw call.
    struct LinuxDirent64 {
        quint64 d_ino;
        qint64 d_off;
        // Length of the whole record, padding included: the step to the next one.
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
    };

    // A pid's directory name as a number; 0 for every other entry.
    qint64 pidOf(const char* name)
    {
        qint64 pid = 0;
        for (const char* c = name; *c; ++c) {
            // Tested before multiplying, so nothing overflows: at most 2^40 goes in, and ten times
            // that plus 9 still fits in 63 bits.
            if (*c < '0' || *c > '9' || pid > (qint64(1) << 40))
                return 0;
            pid = pid * 10 + (*c - '0');
        }
        return pid;
    }

} // namespace

// Keeps the pointer, not a copy, because list() may open the path again: the string must outlive
// this object.
ProcDirectory::ProcDirectory(const char* path)
    : m_path(path)
    , m_fd(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

ProcDirectory::~ProcDirectory()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProcDirectory::list(std::vector<Entry>& out)
{
    out.clear();
    // Listed through the descriptor kept open, straight from the system call:
    // no directory stream to allocate and free every second.
    if (m_fd < 0)
        m_fd = ::open(m_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A listing leaves the position at the end; without the rewind the next one would find
    // nothing.
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return false;
    alignas(LinuxDirent64) char buffer[16384];
    while (true) {
        const long n = ::syscall(SYS_getdents64, m_fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        // Entries read before the failure stay in the vector.
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            // Advanced before the filters, so a skipped entry cannot stall the loop.
            offset += entry->d_reclen;
            // Some file systems report no type; then the name alone decides.
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            const qint64 pid = pidOf(entry->d_name);
            if (pid > 0)
                out.push_back({ pid, entry->d_ino });
        }
    }
}

qint64 ProcDirectory::ownerOf(qint64 pid) const
{
    char name[32];
    std::snprintf(name, sizeof(name), "%lld", static_cast<long long>(pid));
    struct stat st { };
    if (m_fd < 0 || ::fstatat(m_fd, name, &st, 0) != 0)
        return -1;
    return qint64(st.st_uid);
}

QByteArray ProcDirectory::loginSessionOf(qint64 pid) const
{
    char name[48];
    std::snprintf(name, sizeof(name), "%lld/cgroup", static_cast<long long>(pid));
    const int fd = m_fd < 0 ? -1 : ::openat(m_fd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Read once: lines past 4096 bytes are not seen.
    char buffer[4096];
    ssize_t n;
    do
        n = ::read(fd, buffer, sizeof(buffer));
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return {};
    // One line per hierarchy ("0::/user.slice/user-1000.slice/session-3.scope"
    // on the unified one); the session's scope is where logind put it.
    const QByteArray cgroups(buffer, qsizetype(n));
    static constexpr QByteArrayView kPrefix = "/session-";
    static constexpr QByteArrayView kSuffix = ".scope";
    for (const QByteArray& line : cgroups.split('\n')) {
        const qsizetype at = line.lastIndexOf(kPrefix);
        if (at < 0)
            continue;
        QByteArrayView rest = QByteArrayView(line).sliced(at + kPrefix.size());
        // For /session-3.scope/app the cut at the slash leaves 3.scope, which gives 3.
        const qsizetype slash = rest.indexOf('/');
        if (slash >= 0)
            rest = rest.first(slash);
        if (rest.endsWith(kSuffix) && rest.size() > kSuffix.size())
            return rest.chopped(kSuffix.size()).toByteArray();
    }
    return {};
}

qsizetype ProcDirectory::readExecutable(qint64 pid, char* buffer, qsizetype size) const
{
    char name[48];
    std::snprintf(name, sizeof(name), "%lld/exe", static_cast<long long>(pid));
    if (m_fd < 0)
        return -1;
    // readlinkat adds no terminating zero; the returned length is the only end mark.
    const ssize_t n = ::readlinkat(m_fd, name, buffer, size_t(size));
    // A target as long as the buffer may have been cut short.
    if (n <= 0 || n >= size)
        return -1;
    return qsizetype(n);
}

QByteArray ProcDirectory::executableOf(qint64 pid) const
{
    char target[4096];
    const qsizetype n = readExecutable(pid, target, sizeof(target));
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

} // namespace platform
