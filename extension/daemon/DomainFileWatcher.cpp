/*
 * Runs one thread that sleeps in poll() on an eventfd that ends it and an inotify queue that
 * reports changes, and calls the reload function once a burst has settled or a second has passed
 * without one. Both callbacks run on that thread. run() uses the descriptors and watches without a
 * lock, which holds because stop() joins the thread before closing or clearing them.
 */
#include "DomainFileWatcher.h"

#include "Logger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace qvfilter {

namespace {
    using Clock = std::chrono::steady_clock;
}

DomainFileWatcher::DomainFileWatcher(PathsFunction paths, ReloadFunction reload)
    : m_paths(std::move(paths))
    , m_reload(std::move(reload))
{
}

DomainFileWatcher::~DomainFileWatcher() { stop(); }

void DomainFileWatcher::start()
{
    if (m_thread.joinable())
        return;
    // Non-blocking, so that run() can read until the queue is empty without getting stuck on the
    // last read.
    m_inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotifyFd < 0)
        Logger::error(
            std::string("inotify unavailable, the domain file is checked once a second: ") + std::strerror(errno));
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { run(); });
}

void DomainFileWatcher::stop()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
        // Waits for a reload in progress to end. Called from within a callback, this would be the
        // thread joining itself, which throws.
        m_thread.join();
    }
    for (int fd : { m_inotifyFd, m_stopFd }) {
        if (fd >= 0)
            ::close(fd);
    }
    m_inotifyFd = -1;
    m_stopFd = -1;
    m_watches.clear();
    m_watchedPaths.clear();
}

void DomainFileWatcher::watchFolders(const std::vector<std::string>& paths)
{
    // Unchanged paths leave the watches alone, so a folder that could not be watched is not tried
    // again until the paths change.
    if (paths == m_watchedPaths || m_inotifyFd < 0)
        return;
    for (int wd : m_watches)
        ::inotify_rm_watch(m_inotifyFd, wd);
    m_watches.clear();
    m_watchedPaths = paths;
    for (const std::string& path : paths) {
        const size_t slash = path.rfind('/');
        // "/list.txt" has its slash at 0, where substr would give an empty folder name.
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        // A folder that is not there yet is picked up by the periodic check.
        const int wd = ::inotify_add_watch(m_inotifyFd, folder.c_str(),
            IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MODIFY
                | IN_DELETE_SELF | IN_MOVE_SELF);
        if (wd >= 0)
            m_watches.push_back(wd);
    }
}

void DomainFileWatcher::run()
{
    std::optional<Clock::time_point> firstChange;
    Clock::time_point lastChange {};
    auto lastCheck = Clock::now();
    while (true) {
        watchFolders(m_paths());
        auto wait = std::chrono::milliseconds(1000);
        if (firstChange) {
            // Each change moves the first term while the second stays fixed: changes at 0, 50 and
            // 90 ms reload at 190 ms, a steady stream at about 1000 ms.
            const auto due = std::min(lastChange + kQuietTime, *firstChange + kMaxDelay);
            wait = std::max(std::chrono::milliseconds(0),
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()));
        }
        pollfd fds[2] = { { m_stopFd, POLLIN, 0 }, { m_inotifyFd, POLLIN, 0 } };
        const int n = ::poll(fds, m_inotifyFd >= 0 ? 2 : 1, static_cast<int>(wait.count()));
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0 && fds[0].revents)
            return;
        const auto now = Clock::now();
        if (n > 0 && (fds[1].revents & POLLIN)) {
            // Any event in the folder counts: the names are not compared, a
            // needless reload only costs a stat.
            alignas(inotify_event) char buffer[16384];
            while (::read(m_inotifyFd, buffer, sizeof buffer) > 0) { }
            if (!firstChange)
                firstChange = now;
            lastChange = now;
            continue;
        }
        const bool settled = firstChange && (now - lastChange >= kQuietTime || now - *firstChange >= kMaxDelay);
        // A pending change holds the once-a-second check back, as its own reload is due within
        // kMaxDelay. Either kind of reload restarts the second.
        if (settled || (!firstChange && now - lastCheck >= std::chrono::seconds(1))) {
            firstChange.reset();
            lastCheck = now;
            m_reload();
        }
    }
}

} // namespace qvfilter
