// Log lines of the filter daemon. They go to standard error, where journald
// picks them up when the daemon runs as a service. Every line carries the
// subsystem and category so the journal can be filtered like the rest of
// the program's logs.
#pragma once

#include <string_view>

namespace qvfilter {

class Logger {
public:
    enum class Level { debug, info, error };

    static void info(std::string_view message);
    static void error(std::string_view message);
    static void debug(std::string_view message);

    // Debug lines are off unless the daemon was started with --verbose;
    // callers test this before building a line.
    static void setVerbose(bool verbose);
    static bool verbose();

private:
    static void write(Level level, std::string_view message);
};

} // namespace qvfilter
