// The filter configuration the application saves through the control
// socket: whether the filter is on, the domain text (same content as the
// domain file) and when it was saved.
#pragma once

#include <string>

namespace qvfilter {

struct FilterConfiguration {
    bool enabled = false;
    std::string domains; // the domain text, UTF-8
    double updatedAt = 0.0; // seconds since 1970, as the application sent it

    bool operator==(const FilterConfiguration&) const = default;
};

} // namespace qvfilter
