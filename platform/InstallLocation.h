#pragma once

#include <QString>

namespace platform {

// Where the running program lives: an installed copy or a development run.
class InstallLocation {
public:
    // Absolute path of this process's executable, also after the file was
    // replaced on disk; empty when it cannot be found.
    static QString ownExecutable();

    // A development run: the executable sits in a CMake build tree, or the
    // process is being traced by a debugger.
    static bool isDevelopmentRun();
    // An installed copy: below /usr, /opt, /app (Flatpak), /snap or
    // ~/.local, and not a development run.
    static bool isInstalled(const QString& executable);
};

} // namespace platform
