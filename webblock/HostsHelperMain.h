#pragma once

namespace webblock {

// The privileged hosts helper role; never returns to the caller's start-up.
int runHostsHelper(int argc, char* argv[]);

} // namespace webblock
