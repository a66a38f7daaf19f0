#pragma once

#include <QString>

namespace platform {

// Every per-user path. When QUORVANEL_HOME is set it roots all of them, so a
// test process never touches the user's real state.
class Paths
{
public:
    static QString home(); // QUORVANEL_HOME or empty
    static QString configDirectory(); // $QUORVANEL_HOME/config | $XDG_CONFIG_HOME/quorvanel
    static QString supportDirectory(); // $QUORVANEL_HOME/data | $XDG_DATA_HOME/quorvanel
    static QString appGroupContainer(); // supportDirectory()/group.com.quorvanel.shared
    static QString keychainDirectory(); // supportDirectory()/keychain
    static QString runtimeDirectory(); // $QUORVANEL_HOME/run | $XDG_RUNTIME_DIR/quorvanel
    static QString defaultsDatabase(); // supportDirectory()/defaults.sqlite

    // Creates the folder (and parents) with the given mode when missing;
    // returns false when it cannot be created.
    static bool ensureDirectory(const QString& path, int mode = 0700);
};

} // namespace platform
