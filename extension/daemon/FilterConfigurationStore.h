// Keeps the filter configuration in the daemon's state folder, so it
// survives restarts.
#pragma once

#include "ConfigurationSnapshot.h"
#include "FilterConfiguration.h"

#include <optional>
#include <string>

namespace qvfilter {

class FilterConfigurationStore {
public:
    explicit FilterConfigurationStore(std::string stateDirectory);

    // None when nothing was saved. A file that cannot be understood is kept
    // aside under a name of its own (".corrupt-<UTC time>") and logged, and
    // the previous configuration comes back in its place when it is good.
    std::optional<FilterConfiguration> load() const;
    // Atomic: written to a temporary file, synced, then renamed over; the
    // configuration it replaces is kept as the previous one.
    bool save(const FilterConfiguration& configuration, std::string* error = nullptr) const;
    // Both the configuration and the previous one.
    bool remove(std::string* error = nullptr) const;

    std::string path() const;
    std::string previousPath() const;

    // The configuration file as it is now, for reading without the lock
    // that orders changes: a save replaces the file, never this one. -1
    // when there is none.
    int openCurrent() const;
    // A good configuration from an opened file, or none.
    static std::optional<FilterConfiguration> readOpened(int fd);
    // The same, checked without reading the file into memory: the snapshot
    // keeps `fd` and reads the domain text as it is sent. None when the
    // file is not good (`fd` is closed then).
    static std::optional<ConfigurationSnapshot> snapshotOpened(int fd);

    static std::string encode(const FilterConfiguration& configuration);
    static std::optional<FilterConfiguration> decode(const std::string& data);

private:
    // The lines before the domain text, and where that text starts.
    struct Head {
        FilterConfiguration settings; // without domains and held names
        size_t domainsLength = 0;
        size_t heldLength = 0;
        size_t bodyStart = 0;
    };
    static std::optional<Head> decodeHead(std::string_view data);

    enum class Read { good, missing, damaged, unreadable };
    static Read readFile(const std::string& file, FilterConfiguration* config);
    // Renames a damaged file out of the way; its new name.
    std::string keepAside(const std::string& file) const;

    std::string m_stateDirectory;
};

} // namespace qvfilter
