// Reading files that live in a user's folder from a root process. The file
// is data only: the last path component must not be a symbolic link, it
// must be a regular file owned by one of the expected users, and it is
// read only up to a size cap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qvfilter {

class UntrustedFile {
public:
    struct Result {
        bool ok = false;
        std::string content;
        std::string error; // why it could not be read, for the log
    };

    static Result read(const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes);

    // Changes whenever the file's modification time, size or identity
    // changes; a missing file has a stamp of its own. Reads metadata only.
    static std::string stamp(const std::string& path);
};

} // namespace qvfilter
