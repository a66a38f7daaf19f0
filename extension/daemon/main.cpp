#include "ContentFilterDaemon.h"
#include "DaemonOptions.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    bool help = false;
    const auto options = qvfilter::DaemonOptions::parse(args, &error, &help);
    if (help) {
        std::fputs(qvfilter::DaemonOptions::usage().c_str(), stdout);
        return 0;
    }
    if (!options) {
        std::fprintf(
            stderr, "quorvanel-content-filter: %s\n%s", error.c_str(), qvfilter::DaemonOptions::usage().c_str());
        return 2;
    }
    if (::geteuid() != 0) {
        std::fputs("quorvanel-content-filter: must run as root (netfilter queue and firewall rules)\n", stderr);
        return 1;
    }
    qvfilter::ContentFilterDaemon daemon(*options);
    return daemon.run();
}
