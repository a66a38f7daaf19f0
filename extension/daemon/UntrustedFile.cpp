#include "UntrustedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qvfilter {

namespace {

    struct FdCloser {
        int fd;
        ~FdCloser()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

} // namespace

UntrustedFile::Result UntrustedFile::read(
    const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes)
{
    Result result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return result;
    }
    FdCloser closer { fd };
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "not a regular file";
        return result;
    }
    if (std::find(allowedOwners.begin(), allowedOwners.end(), st.st_uid) == allowedOwners.end()) {
        result.error = "owned by uid " + std::to_string(st.st_uid) + ", not by the expected user";
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        result.error = "larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    std::string content;
    content.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (true) {
        if (got == content.size()) {
            // Usually the end of the file: asked with a small read first, as
            // growing a big text would copy it into a buffer twice its size.
            char probe[4096];
            const ssize_t more = ::read(fd, probe, sizeof probe);
            if (more < 0 && errno == EINTR)
                continue;
            if (more <= 0) {
                if (more < 0) {
                    result.error = std::strerror(errno);
                    return result;
                }
                break;
            }
            // The file grew since fstat: keep reading up to the cap.
            if (got + static_cast<size_t>(more) > maxBytes) {
                result.error = "larger than " + std::to_string(maxBytes) + " bytes";
                return result;
            }
            content.append(probe, static_cast<size_t>(more));
            got += static_cast<size_t>(more);
            content.resize(std::min(maxBytes + 1, content.size() + 65536));
        }
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (got > maxBytes) {
            result.error = "larger than " + std::to_string(maxBytes) + " bytes";
            return result;
        }
    }
    content.resize(got);
    result.ok = true;
    result.content = std::move(content);
    return result;
}

std::string UntrustedFile::stamp(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return "0.0--1";
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "-"
        + std::to_string(st.st_size) + "@" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":"
        + std::to_string(st.st_uid);
}

} // namespace qvfilter
