// A saved configuration as a LOAD answers it: its settings, and its domain
// text read out of the opened file piece by piece while it is sent, so a
// long text is never held in memory whole. A save puts a new file in place
// and never writes into the old one, so the opened file stays as it was
// read, whatever is saved meanwhile.
#pragma once

#include "FilterConfiguration.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qvfilter {

class ConfigurationSnapshot {
public:
    static constexpr size_t kPieceBytes = 64 * 1024;

    // The text kept in memory (a configuration already read whole).
    static ConfigurationSnapshot of(const FilterConfiguration& configuration);
    // The text is `length` bytes at `offset` of the file open at `fd`,
    // which the snapshot closes.
    static ConfigurationSnapshot inFile(
        int fd, bool enabled, double updatedAt, const FilterHold& hold, off_t offset, size_t length);

    ConfigurationSnapshot(ConfigurationSnapshot&& other) noexcept;
    ConfigurationSnapshot& operator=(ConfigurationSnapshot&& other) noexcept;
    ConfigurationSnapshot(const ConfigurationSnapshot&) = delete;
    ConfigurationSnapshot& operator=(const ConfigurationSnapshot&) = delete;
    ~ConfigurationSnapshot();

    bool enabled() const { return m_enabled; }
    double updatedAt() const { return m_updatedAt; }
    // The hold as LOAD's reply words it (without the held names).
    const std::string& holdWords() const { return m_holdWords; }
    size_t domainsLength() const { return m_length; }

    // Hands the domain text to `sink` in pieces of at most kPieceBytes.
    // False when the file could not be read or the sink took a piece badly.
    bool sendDomains(const std::function<bool(std::string_view)>& sink) const;

private:
    ConfigurationSnapshot() = default;

    bool m_enabled = false;
    double m_updatedAt = 0.0;
    std::string m_holdWords;
    size_t m_length = 0;
    std::string m_text; // when it is not read from a file
    int m_fd = -1;
    off_t m_offset = 0;
};

} // namespace qvfilter
