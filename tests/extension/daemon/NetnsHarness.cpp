/*
 * Builds two network namespaces joined by a veth pair, and runs the daemon and client programs in
 * them. enterFreshNetworkNamespace comes first: it stores a handle to each namespace and leaves
 * the calling thread on the clients' side. ServerSide uses those handles to switch that thread
 * over and back, and programs started meanwhile inherit its namespace. DaemonProcess owns one
 * child and its log file, from spawn to reaping. Setup functions return the reason for a failure
 * as text, and an empty string means success.
 */
#include "NetnsHarness.h"

#include "CommandRunner.h"
#include "ControlClient.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to the daemon as it stands, so a variable a test sets beforehand, such as
// DBUS_SYSTEM_BUS_ADDRESS, reaches it.
extern char** environ;

namespace testsupport {

namespace {

    // Open descriptors of the two namespaces, -1 until the first setup. They are shared by the
    // whole process and replaced by each new setup.
    int g_clientSide = -1;
    int g_serverSide = -1;

    // Moves only the calling thread; threads already running stay where they were. The handle is
    // opened last, through thread-self, so it refers to the namespace just made.
    std::string freshNamespaceWithLoopback(int* handle)
    {
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("cannot create a network namespace: ") + std::strerror(errno);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // A new namespace starts with loopback down. The flags are read first and IFF_UP added to
        // them, so the others keep their values; each step runs only if the one before it
        // succeeded.
        const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
            && (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        if (fd >= 0)
            ::close(fd);
        if (!up)
            return std::string("cannot bring loopback up: ") + std::strerror(errno);
        // Lets go of the namespace an earlier test in this process left here.
        if (*handle >= 0)
            ::close(*handle);
        *handle = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        return {};
    }

    // Runs `ip` with each argument list in turn; why the first that failed did.
    std::string ip(const std::vector<std::vector<std::string>>& commands)
    {
        for (const auto& args : commands) {
            std::vector<std::string> argv { qvfilter::CommandRunner::findProgram("ip") };
            argv.insert(argv.end(), args.begin(), args.end());
            const auto result = qvfilter::CommandRunner::run(argv);
            // Later commands build on earlier ones, so the first failure ends the run.
            if (result.exitCode != 0)
                return "ip " + args.front() + " failed: " + result.output;
        }
        return {};
    }

    std::string configureSide(const std::string& device, const std::string& host)
    {
        return ip({ { "addr", "add", "10.231.0." + host + "/24", "dev", device },
            { "-6", "addr", "add", "fd31::" + host + "/64", "dev", device, "nodad" },
            { "link", "set", device, "up" } });
    }

} // namespace

std::string enterFreshNetworkNamespace()
{
    if (::geteuid() != 0)
        return "needs root (network namespace, netfilter queue, iptables)";
    if (qvfilter::CommandRunner::findProgram("iptables").empty())
        return "iptables is not installed";
    if (qvfilter::CommandRunner::findProgram("ip").empty())
        return "ip (iproute2) is not installed";
    // The servers' namespace is made first because each call leaves the thread in the one it made:
    // after the second call it is on the clients' side.
    if (auto why = freshNamespaceWithLoopback(&g_serverSide); !why.empty())
        return why;
    if (auto why = freshNamespaceWithLoopback(&g_clientSide); !why.empty())
        return why;
    // The path names this process by number because the handle is close-on-exec: the `ip` child
    // does not have it under its own /proc/self/fd.
    const std::string serverPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(g_serverSide);
    if (auto why = ip({ { "link", "add", "qvc0", "type", "veth", "peer", "name", "qvs0", "netns", serverPath } });
        !why.empty())
        return why;
    if (auto why = configureSide("qvc0", "1"); !why.empty())
        return why;
    // qvs0 exists only in the servers' namespace, so `ip` has to run there. The thread returns to
    // the clients' side once the result is ready.
    ServerSide side;
    return configureSide("qvs0", "2");
}

// Must match the host number "2" given to qvs0 in the setup above.
std::string serverAddress(int family) { return family == 4 ? "10.231.0.2" : "fd31::2"; }

ServerSide::ServerSide()
{
    if (g_serverSide >= 0)
        ::setns(g_serverSide, CLONE_NEWNET);
}

ServerSide::~ServerSide()
{
    // Goes to the clients' side, not to wherever the thread was before, so nested objects do not
    // restore the outer one's side.
    if (g_clientSide >= 0)
        ::setns(g_clientSide, CLONE_NEWNET);
}

DaemonProcess::DaemonProcess(std::vector<std::string> args)
    : m_args(std::move(args))
{
    char pattern[] = "/tmp/qvfilter-daemon-log-XXXXXX";
    const int fd = ::mkstemp(pattern);
    // Only the name is needed from here on: the child opens the file itself.
    if (fd >= 0)
        ::close(fd);
    m_logPath = pattern;
}

DaemonProcess::~DaemonProcess()
{
    // SIGKILL also ends a daemon that a test has paused with SIGSTOP.
    if (m_pid > 0)
        stop(SIGKILL);
    ::unlink(m_logPath.c_str());
}

bool DaemonProcess::start(const std::string& socketPath, std::string* error)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error becomes the log. Appending keeps what an earlier start of the same object
    // wrote.
    posix_spawn_file_actions_addopen(&actions, 2, m_logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : m_args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so the first argument must be a path. It returns the error
    // number itself instead of setting errno.
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        *error = std::string("cannot start the daemon: ") + std::strerror(rc);
        return false;
    }
    // Up to 100 tries 50 ms apart, about 5 s plus the time the requests take. Each try makes a new
    // connection, as the socket may not exist yet.
    for (int i = 0; i < 100; ++i) {
        {
            ControlClient client(socketPath);
            if (client.connected() && client.status().rfind("STATUS", 0) == 0)
                return true;
        }
        int status = 0;
        // Notices an early exit without blocking. The child is reaped by this call, so the pid is
        // cleared lest stop() signal an unrelated process that got the same number.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *error = "the daemon exited: " + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *error = "the daemon did not answer: " + log();
    // The process still runs here and m_pid is kept, so the destructor can end it.
    return false;
}

int DaemonProcess::stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A death by signal is reported as a shell does: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string DaemonProcess::log() const
{
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ClientRun runClient(const std::vector<std::string>& argv, int limitSeconds)
{
    // timeout(1) answers 124 when the limit stopped the program.
    constexpr int kStoppedByLimit = 124;
    constexpr int kCurlTimedOut = 28;
    std::vector<std::string> limited;
    // A limit of 10 runs "timeout -k 2 10 program ...": SIGTERM after 10 s, then SIGKILL 2 s later
    // if the program is still there.
    if (limitSeconds > 0)
        limited = { qvfilter::CommandRunner::findProgram("timeout"), "-k", "2", std::to_string(limitSeconds) };
    limited.insert(limited.end(), argv.begin(), argv.end());
    const auto result = qvfilter::CommandRunner::run(limited);
    ClientRun run;
    run.exitCode = result.exitCode;
    run.output = result.output;
    // Status 28 means a timeout only when curl returns it, so the program's path is checked first.
    const bool curl = !argv.empty() && argv.front().ends_with("/curl");
    run.timedOut
        = (limitSeconds > 0 && result.exitCode == kStoppedByLimit) || (curl && result.exitCode == kCurlTimedOut);
    return run;
}

std::string firewallRules(int family)
{
    const std::string tool = qvfilter::CommandRunner::findProgram(family == 4 ? "iptables" : "ip6tables");
    // -w 5 waits up to 5 s for the xtables lock if another process is changing the rules.
    return qvfilter::CommandRunner::run({ tool, "-w", "5", "-S" }).output;
}

} // namespace testsupport
