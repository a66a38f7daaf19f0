#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace platform {

// The kernel's process directory, kept open for sweeps that run every
// second. One listing names every process together with the inode number of
// its directory; the kernel makes that inode anew for each process, so a
// pid taken over by another process shows up with a different number
// without any of its files being opened.
class ProcDirectory {
public:
    struct Entry {
        qint64 pid = 0;
        quint64 inode = 0;
    };

    explicit ProcDirectory(const char* path = "/proc");
    ~ProcDirectory();
    ProcDirectory(const ProcDirectory&) = delete;
    ProcDirectory& operator=(const ProcDirectory&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The processes now, in the order the kernel lists them; `out` is reused
    // so a sweep allocates nothing once it has seen as many processes. False
    // when the directory cannot be read; a directory that could not be
    // opened is tried again on the next call.
    bool list(std::vector<Entry>& out);
    // The owner of a process (its directory's owner); -1 when it is gone.
    qint64 ownerOf(qint64 pid) const;
    // The login session a process belongs to, as logind knows it (its
    // cgroup lies in a "session-<id>.scope"); empty when it belongs to none
    // (a user service or app scope, a system service) or is gone.
    QByteArray loginSessionOf(qint64 pid) const;
    // The program a process runs now, raw as the kernel names it; empty when
    // unreadable (a kernel thread, a process that is gone or not ours to read).
    QByteArray executableOf(qint64 pid) const;
    // The same into `buffer`: its length, or -1. Nothing is allocated.
    qsizetype readExecutable(qint64 pid, char* buffer, qsizetype size) const;

private:
    const char* m_path;
    int m_fd = -1;
};

} // namespace platform
