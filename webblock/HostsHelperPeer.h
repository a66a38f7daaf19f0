#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace webblock {

// Who is on the other end of a helper connection. The helper edits a root
// file for whoever passes here, so this is the whole of its access control:
// the peer must be root or the person at the console, and must be running
// the very executable file the helper runs. The executable alone proves
// little (an injected library or a debugger runs inside the same file),
// which is why the person comes first.
class HostsHelperPeer {
public:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    struct Verdict {
        bool accepted = false;
        pid_t pid = 0;
        uid_t uid = 0;
        QString reason; // why a peer was refused, for the log
    };

    // The uid of whoever uses the console now (logind's active session on
    // seat0), or nothing when nobody does.
    using ConsoleUserSource = std::function<std::optional<uid_t>()>;
    static std::optional<uid_t> consoleUser();
    // Tests put in their own answer; an empty function restores logind's.
    static void setConsoleUserSource(ConsoleUserSource source);

    // The executable this process runs (/proc/self/exe), or nothing.
    static bool ownIdentity(Identity* identity);

    // Checks the connected Unix socket `fd`: the kernel's credentials of the
    // peer (SO_PEERCRED), its uid (root or the console user), the file behind /proc/<pid>/exe (device + inode
    // must equal `expected`), and that the process with that pid still runs
    // as the uid the kernel recorded at connect time (a pid reused by someone
    // else's process fails).
    static Verdict verify(int fd, const Identity& expected);
};

} // namespace webblock
