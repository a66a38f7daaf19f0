#pragma once

// A thread that waits on an event connection (the X server's, sway's) and on
// one process's end at the same time, so each moment is stamped when it
// happens rather than when the benchmark's own event loop, busy with the
// blocker, gets round to it.
//
// The owner hands in what to do with its events and calls stop() first thing
// in its destructor: the handlers touch the owner's members, which must
// outlive the thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

class EventAndEndWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Handlers {
        // Before each wait: events the connection's library already read
        // into its own queue never wake poll(). False ends the watch.
        std::function<bool()> drainBuffered = [] { return true; };
        // The event descriptor turned readable at `at`. False ends the watch.
        std::function<bool(Clock::time_point at)> readable;
        // The watched process ended at `at`.
        std::function<void(Clock::time_point at)> ended;
    };

    EventAndEndWatch() = default;
    EventAndEndWatch(const EventAndEndWatch&) = delete;
    EventAndEndWatch& operator=(const EventAndEndWatch&) = delete;

    ~EventAndEndWatch()
    {
        stop();
        for (int fd : { m_wakePipe[0], m_wakePipe[1], m_pidfd })
            if (fd >= 0)
                ::close(fd);
    }

    bool start(int eventFd, Handlers handlers)
    {
        if (eventFd < 0 || ::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        m_eventFd = eventFd;
        m_handlers = std::move(handlers);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // From now on waits for `pid` to end instead (0: for no process).
    void watch(pid_t pid)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pid = pid;
        }
        wake();
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        wake();
        m_thread.join();
    }

private:
    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_wakePipe[1], &byte, 1);
    }

    void run()
    {
        pid_t polledPid = 0;
        while (!m_stop) {
            if (!m_handlers.drainBuffered())
                return;
            {
                std::lock_guard lock(m_mutex);
                if (m_pid != polledPid) {
                    if (m_pidfd >= 0)
                        ::close(m_pidfd);
                    polledPid = m_pid;
                    m_pidfd = polledPid ? int(::syscall(SYS_pidfd_open, polledPid, 0)) : -1;
                }
            }
            pollfd fds[3] = { { m_eventFd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 }, { m_pidfd, POLLIN, 0 } };
            if (::poll(fds, m_pidfd >= 0 ? 3 : 2, -1) < 0)
                continue;
            const auto at = Clock::now();
            if (fds[1].revents) {
                char drain[64];
                while (::read(m_wakePipe[0], drain, sizeof drain) > 0) { }
            }
            // A pidfd turns readable when the process has ended, reaped or not.
            if (m_pidfd >= 0 && fds[2].revents) {
                ::close(m_pidfd);
                m_pidfd = -1;
                m_handlers.ended(at);
            }
            if (fds[0].revents && !m_handlers.readable(at))
                return;
        }
    }

    int m_eventFd = -1;
    Handlers m_handlers;
    int m_wakePipe[2] = { -1, -1 };
    int m_pidfd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    pid_t m_pid = 0;
};
