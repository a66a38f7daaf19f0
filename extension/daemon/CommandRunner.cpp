/*
 * Spawns a child with its standard input on one pipe and both its outputs on another, serves the
 * two pipes in one poll loop until the output ends, then reaps the child. Failures before the
 * child runs return early with exitCode still -1. posix_spawn does no PATH search, so argv[0] has
 * to be a full path such as findProgram() returns.
 */
#include "CommandRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvfilter {

std::string CommandRunner::findProgram(const std::string& name)
{
    // Fixed directories, tried in this order, so the PATH variable has no say in which program is
    // found.
    for (const char* dir : { "/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/" }) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

CommandRunner::Result CommandRunner::run(const std::vector<std::string>& argv, const std::string& input)
{
    Result result;
    if (argv.empty())
        return result;
    int inPipe[2];
    int outPipe[2];
    // O_CLOEXEC closes the original pipe ends in the child, while the dup2 copies at 0, 1 and 2
    // stay open. Otherwise the child would hold the write end of its own input and never see it
    // end.
    if (::pipe2(inPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    // The parent then drops the child's two pipe ends; if it kept outPipe[1] open, the read below
    // could never return 0.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    if (spawned != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }

    // Feed stdin and drain stdout together so neither side can block the other.
    size_t written = 0;
    // Made non-blocking, since a large write could otherwise stall here while the child waits for
    // its own output to be drained.
    int inFd = inPipe[1];
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    // With nothing to send, closing at once gives the child its end of input.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    char buffer[4096];
    while (true) {
        pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { inFd, POLLOUT, 0 } };
        // The 30000 ms limit applies to each quiet spell, not to the whole run.
        const int n = ::poll(fds, inFd >= 0 ? 2 : 1, 30000);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
            if (w > 0)
                written += static_cast<size_t>(w);
            // The child has stopped reading: counting the input as done closes the pipe, and
            // draining goes on. A broken pipe shows up as an error here only while SIGPIPE is
            // ignored, as the daemon's run() arranges.
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                written = input.size();
            if (written >= input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t r = ::read(outPipe[0], buffer, sizeof buffer);
            if (r > 0)
                result.output.append(buffer, static_cast<size_t>(r));
            else if (r == 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    ::close(outPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace qvfilter
