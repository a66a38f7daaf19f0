#include "ContentFilterDaemon.h"
#include "DaemonOptions.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Set before any thread starts. Every connection runs on a thread of its
// own, and by default each gets an arena of its own that keeps what a large
// SAVE freed: after a few concurrent saves the daemon held ten times its
// resting size. Two arenas are plenty for its few busy threads. A fixed
// mapping threshold keeps large blocks (request texts, list pieces) in
// mappings of their own, given back the moment they are freed; left to
// itself the threshold rises with every large block freed, and those blocks
// then stay in the heap.
void keepAllocatorMemorySmall()
{
    ::mallopt(M_ARENA_MAX, 2);
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

} // namespace

int main(int argc, char** argv)
{
    keepAllocatorMemorySmall();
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
