#include "HostsHelperMain.h"

#include <cstdio>

namespace webblock {

int runHostsHelper(int, char*[])
{
    std::fprintf(stderr, "quorvanel: the hosts helper is not part of this build\n");
    return 1;
}

} // namespace webblock
