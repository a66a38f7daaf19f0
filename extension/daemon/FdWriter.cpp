/*
 * Hands the buffer over piece by piece, trying send first and changing to write for good once the
 * descriptor proves not to be a socket.
 */
#include "FdWriter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qvfilter {

bool FdWriter::writeAll(int fd, std::string_view data)
{
    bool socket = true;
    size_t done = 0;
    while (done < data.size()) {
        const char* from = data.data() + done;
        const size_t left = data.size() - done;
        ssize_t n = socket ? ::send(fd, from, left, MSG_NOSIGNAL) : ::write(fd, from, left);
        if (n < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno still holds the failed call's reason, which save puts in its message.
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace qvfilter
