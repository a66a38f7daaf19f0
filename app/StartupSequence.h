#pragma once

#include <QStringList>

namespace app {

// The window role's start-up, step by step in its fixed order. Each step is
// recorded as it runs (and logged under com.quorvanel.Startup at debug
// level), so a test can read the order the real program followed.
class StartupSequence {
public:
    // Everything between the single-window guard and the first window: the
    // role's hooks (RoleWiring), the window icon, the cloud clients, crash
    // reports, notifications, the updater, analytics, then the blocking
    // machinery.
    static void runInterfaceStartUp();

    // Quitting the window role: analytics first, then the usage, the stored
    // settings and a running agent, so blocking outlives the window. Never
    // cancels the quit.
    static void runInterfaceQuit();

    static void record(const QString& step);
    static QStringList steps();
};

} // namespace app
