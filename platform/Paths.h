#pragma once

#include <QString>

namespace platform {

// Every per-user path. When QUORVANEL_HOME is set it roots all of them, so a
// test process never touches the user's real state.
class Paths {
public:
    static QString home(); // QUORVANEL_HOME or empty
    static QString configDirectory(); // $QUORVANEL_HOME/config | $XDG_CONFIG_HOME/quorvanel
    static QString supportDirectory(); // $QUORVANEL_HOME/data | $XDG_DATA_HOME/quorvanel
    static QString appGroupContainer(); // supportDirectory()/group.com.quorvanel.shared
    static QString keychainDirectory(); // supportDirectory()/keychain
    static QString runtimeDirectory(); // $QUORVANEL_HOME/run | $XDG_RUNTIME_DIR/quorvanel
    static QString defaultsDatabase(); // supportDirectory()/defaults.sqlite

    // A configuration file: the path in `environmentVariable` when set (empty
    // when that file is missing), else `fileName` in the config folder, else
    // the copy bundled as a resource under :/quorvanel/; empty when none.
    static QString locateConfigFile(const char* environmentVariable, const QString& fileName);

    // Creates the folder (and parents) with the given mode when missing;
    // returns false when it cannot be created.
    static bool ensureDirectory(const QString& path, int mode = 0700);
};

} // namespace platform
