// Runs a program by absolute path with an argument vector (never through a
// shell), optionally feeding it standard input, and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace qvfilter {

class CommandRunner {
public:
    struct Result {
        int exitCode = -1; // -1 when it could not be started or was killed
        std::string output; // standard output and standard error together
    };

    static Result run(const std::vector<std::string>& argv, const std::string& input = {});

    // The first of the candidates that exists and is executable, or empty.
    static std::string findProgram(const std::string& name);
};

} // namespace qvfilter
