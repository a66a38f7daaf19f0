// Command line of quorvanel-content-filter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvfilter {

struct DaemonOptions {
    uint16_t queueNumber = 7301;
    std::string stateDirectory = "/var/lib/quorvanel-content-filter";
    std::string socketPath = "/run/quorvanel-content-filter/control.sock";
    std::optional<std::string> domainFile; // else the console user's app-group folder
    std::optional<std::string> user; // else logind's active user of seat0
    std::vector<uid_t> allowedUids;
    std::string seatsDirectory = "/run/systemd/seats";
    bool installRules = true;
    bool verbose = false;

    // Parses argv; on a usage error returns none and sets `error`. `--help`
    // sets `help` and returns the defaults.
    static std::optional<DaemonOptions> parse(const std::vector<std::string>& args, std::string* error, bool* help);
    static std::string usage();
};

} // namespace qvfilter
