/*
 * Formats log lines into a queue bounded by bytes and lets one background thread write them to
 * standard error. The thread starts with the first queued line; it takes the whole queue under the
 * mutex and writes with the mutex released, so callers contend only for short bookkeeping. Rate
 * limiting counts lines per key in windows under that same mutex, and the thread closes those
 * windows and writes their summaries. A flush waits for the thread's drained signal and needs both
 * an empty queue and no write under way.
 */
#include "Logger.h"

#include "FdWriter.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qvfilter {

namespace {

    using Clock = std::chrono::steady_clock;

    std::atomic<bool> g_verbose { false };

    // One key's count since start. It has no timer of its own and ends when summaries erases it.
    struct KeyWindow {
        Clock::time_point start;
        Logger::Level level = Logger::Level::info;
        int written = 0;
        uint64_t suppressed = 0;
    };

    // Never destroyed: the writer thread may still run while static objects
    // are torn down at exit.
    struct Output {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable drained;
        std::deque<std::string> queue;
        // Covers the lines still in queue; those already taken for writing no longer count against
        // the limit.
        size_t queuedBytes = 0;
        bool writing = false;
        uint64_t dropped = 0;
        // Value of dropped at the last notice. The next notice reports the difference, so 5
        // against 3 gives 2.
        uint64_t droppedReported = 0;
        std::unordered_map<std::string, KeyWindow> windows;
        bool started = false;

        void run();
        std::string summaries(Clock::time_point now, bool all);
    };

    Output& output()
    {
        static Output* instance = new Output;
        return *instance;
    }

    const char* levelText(Logger::Level level)
    {
        return level == Logger::Level::error ? "error" : level == Logger::Level::info ? "info" : "debug";
    }

    std::string formatLine(Logger::Level level, std::string_view message)
    {
        std::string line;
        line.reserve(message.size() + 64);
        line += "com.quorvanel.filter[DataProvider] ";
        line += levelText(level);
        line += ": ";
        // One record per line: a line break inside a value (a host read from the
        // wire, a path) must not forge a second log record.
        for (char c : message)
            line += (c == '\n' || c == '\r') ? ' ' : c;
        line += '\n';
        return line;
    }

    std::string Output::summaries(Clock::time_point now, bool all)
    {
        std::string text;
        for (auto it = windows.begin(); it != windows.end();) {
            KeyWindow& w = it->second;
            if (!all && now - w.start < std::chrono::seconds(Logger::kWindowSeconds)) {
                ++it;
                continue;
            }
            if (w.suppressed > 0)
                text += formatLine(w.level,
                    "(" + std::to_string(w.suppressed) + " more \"" + it->first + "\" lines in the last "
                        + std::to_string(Logger::kWindowSeconds) + " s not shown)");
            // Erasing the window lets its key write again: the next limited line with that key
            // opens a fresh one.
            it = windows.erase(it);
        }
        return text;
    }

    void Output::run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            // The one-second timeout lets windows close and drops be reported when no new line
            // arrives. The predicate catches lines queued during a write, when their notification
            // found no waiter.
            wake.wait_for(lock, std::chrono::seconds(1), [this] { return !queue.empty(); });
            std::string text = summaries(Clock::now(), false);
            if (dropped != droppedReported) {
                text += formatLine(Logger::Level::error,
                    std::to_string(dropped - droppedReported) + " log lines dropped: the log output was too slow");
                droppedReported = dropped;
            }
            std::deque<std::string> lines;
            lines.swap(queue);
            queuedBytes = 0;
            if (text.empty() && lines.empty()) {
                drained.notify_all();
                continue;
            }
            // Set before unlocking: the queue is already empty here, and flush would otherwise
            // return before these lines are written.
            writing = true;
            lock.unlock();
            for (const auto& line : lines)
                text += line;
            // No output to write to: the lines are lost, nothing else.
            FdWriter::writeAll(STDERR_FILENO, text);
            lock.lock();
            writing = false;
            if (queue.empty())
                drained.notify_all();
        }
    }

    void enqueue(std::string line)
    {
        Output& out = output();
        {
            std::lock_guard lock(out.mutex);
            // Tested under the mutex, so two first callers cannot start two threads.
            if (!out.started) {
                out.started = true;
                std::thread([&out] { out.run(); }).detach();
            }
            // The new line's own size counts: with 1,048,500 bytes queued, a 100-byte line is
            // dropped while a 76-byte one just fits.
            if (out.queuedBytes + line.size() > Logger::kMaxQueuedBytes) {
                ++out.dropped;
                return;
            }
            out.queuedBytes += line.size();
            out.queue.push_back(std::move(line));
        }
        out.wake.notify_one();
    }

} // namespace

void Logger::info(std::string_view message) { write(Level::info, message); }
void Logger::error(std::string_view message) { write(Level::error, message); }
void Logger::debug(std::string_view message)
{
    if (g_verbose.load(std::memory_order_relaxed))
        write(Level::debug, message);
}

void Logger::limited(Level level, std::string_view key, std::string_view message)
{
    // Leaves before the window is touched, so debug lines that are switched off use up none of
    // their key's allowance.
    if (level == Level::debug && !verbose())
        return;
    Output& out = output();
    {
        std::lock_guard lock(out.mutex);
        const auto now = Clock::now();
        // Keys may come from the wire (a host name): their number is capped.
        std::string name(key);
        // A key that already has a window keeps it; new keys beyond the cap share one, so the map
        // stays at 1025 entries or fewer.
        if (out.windows.size() >= 1024 && !out.windows.count(name))
            name = "other limited lines";
        auto [it, inserted] = out.windows.try_emplace(std::move(name));
        KeyWindow& w = it->second;
        if (inserted) {
            w.start = now;
            w.level = level;
        }
        // Eight calls in one window write five lines and leave suppressed at 3. Age is not tested
        // here: the window lasts until the writer thread's next pass after its ten seconds.
        if (w.written >= kLinesPerKeyAndWindow) {
            ++w.suppressed;
            return;
        }
        ++w.written;
    }
    // Called after the lock's scope ends, because enqueue locks the same non-recursive mutex.
    write(level, message);
}

void Logger::setVerbose(bool verbose) { g_verbose.store(verbose); }
bool Logger::verbose() { return g_verbose.load(std::memory_order_relaxed); }

bool Logger::flush(int waitMs)
{
    Output& out = output();
    std::unique_lock lock(out.mutex);
    if (!out.started)
        return true;
    out.wake.notify_one();
    // The predicate is tested before waiting, so an idle writer costs no delay. Lines that other
    // threads keep adding can prolong the wait up to waitMs.
    return out.drained.wait_for(
        lock, std::chrono::milliseconds(waitMs), [&out] { return out.queue.empty() && !out.writing; });
}

uint64_t Logger::droppedLines()
{
    Output& out = output();
    std::lock_guard lock(out.mutex);
    return out.dropped;
}

void Logger::write(Level level, std::string_view message) { enqueue(formatLine(level, message)); }

} // namespace qvfilter
