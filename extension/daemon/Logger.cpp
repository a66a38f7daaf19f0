#include "Logger.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace qvfilter {

namespace {
std::atomic<bool> g_verbose{false};
std::mutex g_writeMutex;
} // namespace

void Logger::info(std::string_view message) { write(Level::info, message); }
void Logger::error(std::string_view message) { write(Level::error, message); }
void Logger::debug(std::string_view message) {
    if (g_verbose.load(std::memory_order_relaxed))
        write(Level::debug, message);
}

void Logger::setVerbose(bool verbose) { g_verbose.store(verbose); }
bool Logger::verbose() { return g_verbose.load(std::memory_order_relaxed); }

void Logger::write(Level level, std::string_view message) {
    const char* levelText = level == Level::error ? "error" : level == Level::info ? "info" : "debug";
    std::string line;
    line.reserve(message.size() + 64);
    line += "com.quorvanel.filter[DataProvider] ";
    line += levelText;
    line += ": ";
    // One record per line: a line break inside a value (a host read from the
    // wire, a path) must not forge a second log record.
    for (char c : message)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::lock_guard lock(g_writeMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace qvfilter
