/*
 * Reads a file only if what was opened is a regular file, has an allowed owner and stays within a
 * byte limit. The constructor makes these checks on the open descriptor, and readSome() repeats
 * the size check as bytes arrive. Failures after opening go through fail(), which closes the
 * descriptor and keeps the reason. The static read() runs the whole sequence, while stamp() looks
 * at a path without opening it.
 */
#include "UntrustedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qvfilter {

UntrustedFile::UntrustedFile(const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes)
    : m_maxBytes(maxBytes)
{
    // O_NOFOLLOW makes a link in the last path component fail with ELOOP, and O_NONBLOCK keeps a
    // FIFO without a writer from blocking the open before its type is checked.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        m_error = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        m_problem = errno == ELOOP ? Problem::symlink : errno == ENOENT ? Problem::missing : Problem::unreadable;
        return;
    }
    struct stat st { };
    // Asked of the descriptor, so renaming another file onto the path cannot change which file is
    // checked and read.
    if (::fstat(m_fd, &st) != 0) {
        fail(Problem::unreadable, std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(Problem::notRegular, "not a regular file");
        return;
    }
    if (std::find(allowedOwners.begin(), allowedOwners.end(), st.st_uid) == allowedOwners.end()) {
        fail(Problem::wrongOwner, "owned by uid " + std::to_string(st.st_uid) + ", not by the expected user");
        return;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        fail(Problem::tooLarge, "larger than " + std::to_string(maxBytes) + " bytes");
        return;
    }
    m_size = static_cast<size_t>(st.st_size);
}

UntrustedFile::~UntrustedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

const char* UntrustedFile::problemWord(Problem problem)
{
    switch (problem) {
    case Problem::none:
        return "none";
    case Problem::missing:
        return "missing";
    case Problem::symlink:
        return "symlink";
    case Problem::notRegular:
        return "not-regular";
    case Problem::wrongOwner:
        return "wrong-owner";
    case Problem::tooLarge:
        return "too-large";
    case Problem::unreadable:
        return "unreadable";
    case Problem::notText:
        return "not-text";
    }
    return "unreadable";
}

void UntrustedFile::fail(Problem problem, std::string why)
{
    m_problem = problem;
    m_error = std::move(why);
    if (m_fd >= 0)
        ::close(m_fd);
    // Keeps the destructor from closing the number again and makes later readSome() calls return
    // -1.
    m_fd = -1;
}

ssize_t UntrustedFile::readSome(char* buffer, size_t capacity)
{
    if (m_fd < 0)
        return -1;
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(Problem::unreadable, std::strerror(errno));
            return -1;
        }
        // Counts across calls: exactly maxBytes passes, one byte more fails. At the end of the
        // file n is 0 and the descriptor stays open.
        m_read += static_cast<size_t>(n);
        // The file may have grown since it was opened.
        if (m_read > m_maxBytes) {
            fail(Problem::tooLarge, "larger than " + std::to_string(m_maxBytes) + " bytes");
            return -1;
        }
        return n;
    }
}

UntrustedFile::Result UntrustedFile::read(
    const std::string& path, const std::vector<uid_t>& allowedOwners, size_t maxBytes)
{
    Result result;
    UntrustedFile file(path, allowedOwners, maxBytes);
    std::string content;
    // Sized once for what the file held when opened, plus a probe for more.
    content.resize(std::min(maxBytes, file.size()) + 1);
    size_t got = 0;
    while (file.isOpen()) {
        // A 100-byte file gets 101 bytes, so the spare byte lets the next read report the end
        // without growing. The buffer never fills at maxBytes + 1, since readSome() fails first; a
        // zero-length read would look like the end.
        if (got == content.size())
            content.resize(std::min(maxBytes + 1, content.size() + 65536));
        const ssize_t n = file.readSome(content.data() + got, content.size() - got);
        if (n <= 0) {
            if (n == 0) {
                content.resize(got);
                result.ok = true;
                result.content = std::move(content);
            }
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (!result.ok)
        result.error = file.error();
    return result;
}

// Device and inode tell a replaced file from the old one even when time and size match. A failed
// lstat gives size -1, which differs from an empty file's 0.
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
