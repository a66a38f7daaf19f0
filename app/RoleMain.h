#pragma once

#include <QStringList>

namespace app {

// Each process role's own main, so the program's main only picks the role.
// The wiring a role needs lives in RoleWiring; these run the role.
class RoleMain {
public:
    // Records the command line for the process and points the enforcer's
    // launcher at this executable; answers the arguments as text.
    static QStringList recordArguments(int argc, char* argv[]);

    // The enforcer agent, which also keeps the filter's domain list current.
    static int runAgent(int argc, char* argv[]);

    // The window process: the single-window guard, the start-up sequence,
    // the window behind its gate and the tray. A second launch with
    // `--show-panel` asks the running copy for its panel and leaves.
    static int runInterface(int argc, char* argv[], const QStringList& arguments);
};

} // namespace app
