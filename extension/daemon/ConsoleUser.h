// Who sits at the console: the user of logind's active session on seat0,
// or the user named on the command line. The daemon reads that user's
// domain file and lets that user talk to it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qvfilter {

class ConsoleUser {
public:
    struct Account {
        uid_t uid = 0;
        gid_t gid = 0;
        std::string name;
        std::string home;
    };

    // The active user of seat0 as logind records it in `seatsDir`
    // (normally /run/systemd/seats), from the file's ACTIVE_UID line.
    static std::optional<uid_t> activeSeatUser(const std::string& seatsDir = "/run/systemd/seats");

    // Parses the content of a logind seat file for its ACTIVE_UID.
    static std::optional<uid_t> parseSeatFile(const std::string& content);

    // A user given as a name or a decimal uid, looked up in the password database.
    static std::optional<Account> lookup(const std::string& nameOrUid);
    static std::optional<Account> lookup(uid_t uid);

    // The app-group folder's domain file under a home directory.
    static std::string defaultDomainFile(const std::string& home);
};

} // namespace qvfilter
