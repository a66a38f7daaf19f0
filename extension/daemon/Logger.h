// Log lines of the filter daemon. They go to standard error, where journald
// picks them up when the daemon runs as a service. Every line carries the
// subsystem and category so the journal can be filtered like the rest of
// the program's logs.
//
// A caller never waits for the output: lines are queued (bounded) and
// written by a thread of their own, so a stalled journal or terminal cannot
// hold up a packet verdict. When the queue is full, lines are dropped and
// the number dropped is written once the output moves again. Lines that can
// repeat without limit (refused peers, blocked hosts) go through `limited`,
// which lets a few per key through and then summarises the rest.
#pragma once

#include <cstdint>
#include <string_view>

namespace qvfilter {

class Logger {
public:
    enum class Level { debug, info, error };

    static constexpr size_t kMaxQueuedBytes = 1024 * 1024;
    static constexpr int kLinesPerKeyAndWindow = 5;
    static constexpr int kWindowSeconds = 10;

    static void info(std::string_view message);
    static void error(std::string_view message);
    static void debug(std::string_view message);

    // At most kLinesPerKeyAndWindow lines per key every kWindowSeconds; the
    // others are counted and reported as one line when the window ends.
    static void limited(Level level, std::string_view key, std::string_view message);

    // Debug lines are off unless the daemon was started with --verbose;
    // callers test this before building a line.
    static void setVerbose(bool verbose);
    static bool verbose();

    // Waits until every queued line was handed to the output (at exit and in
    // tests); false when that took longer than the wait.
    static bool flush(int waitMs = 2000);
    // Lines lost because the queue was full, since the start.
    static uint64_t droppedLines();

private:
    static void write(Level level, std::string_view message);
};

} // namespace qvfilter
