/*
 * Carries a configuration's settings together with a domain text that lies either in m_text or in
 * a range of an open file; a negative m_fd means memory. of() and inFile() build the two forms,
 * and sendDomains() feeds both to a sink in the same way. The object owns its descriptor: a move
 * passes it on, and the destructor or an overwriting assignment closes it.
 */
#include "ConfigurationSnapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace qvfilter {

ConfigurationSnapshot ConfigurationSnapshot::of(const FilterConfiguration& configuration)
{
    ConfigurationSnapshot snapshot;
    snapshot.m_enabled = configuration.enabled;
    snapshot.m_updatedAt = configuration.updatedAt;
    snapshot.m_holdWords = configuration.hold.words();
    // Set for the memory form too, so domainsLength() answers without asking where the text lies.
    snapshot.m_length = configuration.domains.size();
    snapshot.m_text = configuration.domains;
    return snapshot;
}

ConfigurationSnapshot ConfigurationSnapshot::inFile(
    int fd, bool enabled, double updatedAt, const FilterHold& hold, off_t offset, size_t length)
{
    ConfigurationSnapshot snapshot;
    snapshot.m_enabled = enabled;
    snapshot.m_updatedAt = updatedAt;
    snapshot.m_holdWords = hold.words();
    snapshot.m_length = length;
    snapshot.m_fd = fd;
    snapshot.m_offset = offset;
    return snapshot;
}

// The source is left with m_fd at -1, so only one of the two objects closes the descriptor.
ConfigurationSnapshot::ConfigurationSnapshot(ConfigurationSnapshot&& other) noexcept
    : m_enabled(other.m_enabled)
    , m_updatedAt(other.m_updatedAt)
    , m_holdWords(std::move(other.m_holdWords))
    , m_length(other.m_length)
    , m_text(std::move(other.m_text))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_offset(other.m_offset)
{
}

ConfigurationSnapshot& ConfigurationSnapshot::operator=(ConfigurationSnapshot&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor and then keep its stale
    // number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_enabled = other.m_enabled;
        m_updatedAt = other.m_updatedAt;
        m_holdWords = std::move(other.m_holdWords);
        m_length = other.m_length;
        m_text = std::move(other.m_text);
        m_fd = std::exchange(other.m_fd, -1);
        m_offset = other.m_offset;
    }
    return *this;
}

ConfigurationSnapshot::~ConfigurationSnapshot()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ConfigurationSnapshot::sendDomains(const std::function<bool(std::string_view)>& sink) const
{
    if (m_fd < 0) {
        // A text of 150000 bytes goes out as 65536, 65536 and 18928; an empty one never calls the
        // sink and counts as sent.
        for (size_t done = 0; done < m_text.size(); done += kPieceBytes) {
            if (!sink(std::string_view(m_text).substr(done, kPieceBytes)))
                return false;
        }
        return true;
    }
    std::vector<char> piece(kPieceBytes);
    size_t done = 0;
    while (done < m_length) {
        // pread leaves the file position alone, and done grows by what was really read, so a short
        // read just continues from there. The min keeps the last piece from running past the end
        // of the domain text.
        const ssize_t n
            = ::pread(m_fd, piece.data(), std::min(piece.size(), m_length - done), m_offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // The file ends early only when something other than a save
        // changed it; the reply cannot be finished then.
        if (n <= 0)
            return false;
        if (!sink(std::string_view(piece.data(), static_cast<size_t>(n))))
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace qvfilter
