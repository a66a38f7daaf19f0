#pragma once

#include <QString>

namespace platform {

// Where the running program lives: an installed copy or a development run.
class InstallLocation {
public:
    // Absolute path of this process's executable, also after the file was
    // replaced on disk; empty when it cannot be found.
    static QString ownExecutable();

    // The prefix this build was configured to be installed under.
    static QString prefix();
    // The user's own program folder (~/.local/bin), where "move to
    // Applications" puts its copy.
    static QString userProgramFolder();

    // A development run: the executable sits in a CMake build tree, or the
    // process is being traced by a debugger.
    static bool isDevelopmentRun();
    // `executable` lies below the configured prefix, or is the copy placed
    // directly in the user's program folder.
    static bool isInstallPath(const QString& executable);
    // An installed copy: an install path, and not a development run.
    static bool isInstalled(const QString& executable);

    // A file a root service may use: it and every folder above it belong to
    // root and nobody else may write them, so no ordinary user can replace
    // what root reads or runs. Symbolic links are followed first. Sets
    // `reason` when the file is not safe.
    static bool isSafeForRoot(const QString& path, QString* reason);
};

} // namespace platform
