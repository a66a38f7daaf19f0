/*
 * Checks how processes are listed and described from a process directory: the real /proc for this
 * very process, a fresh proc mount in a private pid namespace for pid reuse, and a folder of
 * hand-written cgroup files for login sessions. The reuse test works in forked processes, which
 * cannot use gtest's assertions, so each step that fails has its own exit code, passed up from
 * process to process and read by the parent at the end.
 */
#include "platform/ProcDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ProcDirectory;

namespace {

// Returns 0 when the pid is not listed, so callers must rule out 0 before they compare two inodes;
// otherwise a missing entry would look like a changed one.
quint64 inodeOf(const std::vector<ProcDirectory::Entry>& listing, qint64 pid)
{
    const auto it = std::find_if(listing.begin(), listing.end(), [&](const auto& e) { return e.pid == pid; });
    return it == listing.end() ? 0 : it->inode;
}

TEST(ProcDirectoryRootTest, ListsProcessesWithTheirOwnerAndProgram)
{
    ProcDirectory proc;
    ASSERT_TRUE(proc.isOpen());
    std::vector<ProcDirectory::Entry> first, second;
    ASSERT_TRUE(proc.list(first));
    // The second listing uses the same open object, so list() has to start from the beginning each
    // time rather than carry on where the first one ended.
    ASSERT_TRUE(proc.list(second));
    const quint64 inode = inodeOf(first, ::getpid());
    EXPECT_NE(inode, 0u);
    EXPECT_EQ(inodeOf(second, ::getpid()), inode) << "the same process keeps its inode";
    EXPECT_EQ(proc.ownerOf(::getpid()), qint64(::getuid()));
    EXPECT_EQ(
        proc.executableOf(::getpid()), QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()));

    // Gone, or never there.
    EXPECT_EQ(proc.ownerOf(4194305), -1);
    // 4194305 lies just above 4194304, the highest pid limit Linux allows, so no process can have
    // it.
    EXPECT_TRUE(proc.executableOf(4194305).isEmpty());
    ProcDirectory missing("/nonexistent-proc");
    EXPECT_FALSE(missing.list(first));
    // The vector was full from the listing above; a failed listing must empty it and not leave old
    // entries behind.
    EXPECT_TRUE(first.empty());
}

// The sweep trusts the inode to tell a pid's new process from its former
// one: in a pid namespace of our own, a pid is handed out again on purpose.
TEST(ProcDirectoryRootTest, APidTakenOverByAnotherProcessListsWithAnotherInode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (a pid namespace of its own)";
    char procPath[] = "/tmp/qv-proc-XXXXXX";
    ASSERT_NE(::mkdtemp(procPath), nullptr);
    // The forked processes allocate nothing: what they use is made here.
    std::vector<ProcDirectory::Entry> listing;
    // Room for more processes than the new namespace will hold, so filling the list after the fork
    // does not have to grow it.
    listing.reserve(256);
    char lastPidPath[64];
    std::snprintf(lastPidPath, sizeof(lastPidPath), "%s/sys/kernel/ns_last_pid", procPath);

    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        // A new pid namespace applies to later children and not to the caller, hence the second
        // fork below. The mounts are made private so that the proc mount does not spread to the
        // rest of the system.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(10);
        const pid_t init = ::fork();
        if (init < 0)
            ::_exit(11);
        // The process in between only waits and hands on the inner exit code; 12 means the inner
        // one was killed.
        if (init > 0) {
            int status = 0;
            ::waitpid(init, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 12);
        }
        // Pid 1 of the new namespace, with a process directory of its own.
        if (::mount("proc", procPath, "proc", 0, nullptr) != 0)
            ::_exit(13);
        ProcDirectory proc(procPath);
        // The child sleeps until it is killed, so it is sure to exist while the directory is read.
        auto spawn = [] {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            return child;
        };
        // Reaping matters as much as killing: a zombie would keep its pid and the number could not
        // be given out again.
        auto end = [](pid_t child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        };
        const pid_t first = spawn();
        if (first <= 0 || !proc.list(listing))
            ::_exit(14);
        const quint64 before = inodeOf(listing, first);
        end(first);
        // The kernel hands out the number after the one stored here. If first was 2, writing "1"
        // makes the next fork receive 2 again.
        const int fd = ::open(lastPidPath, O_WRONLY);
        char last[16];
        const int n = std::snprintf(last, sizeof(last), "%d", int(first - 1));
        if (fd < 0 || ::write(fd, last, size_t(n)) != n)
            ::_exit(15);
        ::close(fd);
        const pid_t second = spawn();
        // Without the same pid the inode comparison would prove nothing.
        if (second != first)
            ::_exit(16);
        const bool listed = proc.list(listing);
        const quint64 after = inodeOf(listing, second);
        end(second);
        ::_exit(listed && before != 0 && after != 0 && before != after ? 0 : 17);
    }
    // The proc mount existed only in the child's mount namespace, so the folder is empty on this
    // side and can be removed.
    int status = 0;
    ::waitpid(outer, &status, 0);
    ::rmdir(procPath);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "no pid namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "17: the reused pid kept its inode; 13-16: the setup failed";
}

// The login session logind put a process in, read from its cgroup.
TEST(ProcDirectoryRootTest, LoginSessionComesFromTheSessionScope)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // The id is what stands between "session-" and ".scope", letters included, as in "c2". Scopes
    // and services of other kinds, a scope with nothing in between and an empty file all give an
    // empty id.
    const struct {
        const char* cgroup;
        QByteArray session;
    } cases[] = {
        { "0::/user.slice/user-1000.slice/session-3.scope\n", "3" },
        { "12:pids:/user.slice/user-1000.slice/session-c2.scope\n0::/user.slice/user-1000.slice/session-c2.scope\n",
            "c2" },
        { "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.example.Tool-42.scope\n", "" },
        { "0::/system.slice/cron.service\n", "" },
        { "0::/user.slice/user-1000.slice/session-.scope\n", "" },
        { "", "" },
    };
    qint64 pid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cgroup);
        // The pid is raised before use, so each case gets a folder of its own, from 101 to 106,
        // and the lines below use the same number.
        ASSERT_TRUE(QDir(proc.path()).mkpath(QString::number(++pid)));
        QFile file(proc.path() + QStringLiteral("/%1/cgroup").arg(pid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.cgroup);
        file.close();
        // Kept in a variable so that the pointer from constData() stays valid while ProcDirectory
        // uses it.
        const QByteArray path = QFile::encodeName(proc.path());
        EXPECT_EQ(ProcDirectory(path.constData()).loginSessionOf(pid), c.session);
    }
    const QByteArray path = QFile::encodeName(proc.path());
    EXPECT_TRUE(ProcDirectory(path.constData()).loginSessionOf(4194305).isEmpty()); // no such process
}

} // namespace
