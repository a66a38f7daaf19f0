#pragma once

namespace enforcement {

// The enforcer agent role: keeps blocking while the window is closed.
int runEnforcerAgent(int argc, char* argv[]);

} // namespace enforcement
