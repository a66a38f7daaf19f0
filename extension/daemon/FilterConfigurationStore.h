// Keeps the filter configuration in the daemon's state folder, so it
// survives restarts.
#pragma once

#include "FilterConfiguration.h"

#include <optional>
#include <string>

namespace qvfilter {

class FilterConfigurationStore {
public:
    explicit FilterConfigurationStore(std::string stateDirectory);

    // None when nothing was saved. A file that cannot be understood is kept
    // aside with a ".corrupt" suffix and logged, and none is returned.
    std::optional<FilterConfiguration> load() const;
    // Atomic: written to a temporary file, synced, then renamed over.
    bool save(const FilterConfiguration& configuration, std::string* error = nullptr) const;
    bool remove(std::string* error = nullptr) const;

    std::string path() const;

    static std::string encode(const FilterConfiguration& configuration);
    static std::optional<FilterConfiguration> decode(const std::string& data);

private:
    std::string m_stateDirectory;
};

} // namespace qvfilter
