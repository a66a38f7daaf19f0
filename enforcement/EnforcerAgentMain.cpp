#include "EnforcerAgentMain.h"

#include <cstdio>

namespace enforcement {

int runEnforcerAgent(int, char*[])
{
    std::fprintf(stderr, "quorvanel: the enforcer agent is not part of this build\n");
    return 1;
}

} // namespace enforcement
