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
    // Why a file is refused, as STATUS names it.
    enum class Problem { none, missing, symlink, notRegular, wrongOwner, tooLarge, unreadable, notText };
    static const char* problemWord(Problem problem);

    struct Result {
        bool ok = false;
        std::string content;
        std::string error; // why it could not be read, for the log
    };

    // Opens and checks the file; isOpen() tells whether it may be read.
    UntrustedFile(const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes);
    ~UntrustedFile();
    UntrustedFile(const UntrustedFile&) = delete;
    UntrustedFile& operator=(const UntrustedFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }
    Problem problem() const { return m_problem; }
    // The size when opened (the file may still grow or shrink).
    size_t size() const { return m_size; }
    // Reads up to `capacity` bytes: their count, 0 at the end, -1 on an
    // error or once more than the cap was read (error() says which).
    ssize_t readSome(char* buffer, size_t capacity);

    // The whole file at once, for small files.
    static Result read(const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes);

    // Changes whenever the file's modification time, size or identity
    // changes; a missing file has a stamp of its own. Reads metadata only.
    static std::string stamp(const std::string& path);

private:
    void fail(Problem problem, std::string why);

    int m_fd = -1;
    size_t m_size = 0;
    size_t m_read = 0;
    size_t m_maxBytes = 0;
    std::string m_error;
    Problem m_problem = Problem::none;
};

} // namespace qvfilter
