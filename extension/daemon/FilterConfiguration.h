// The filter configuration the application saves through the control
// socket: whether the filter is on, the domain text (same content as the
// domain file) and when it was saved.
#pragma once

#include "FilterHold.h"

#include <optional>
#include <string>
#include <string_view>

namespace qvfilter {

struct FilterConfiguration {
    bool enabled = false;
    std::string domains; // the domain text, UTF-8
    double updatedAt = 0.0; // seconds since 1970, as the application sent it
    FilterHold hold {}; // braced, so older aggregate initializers need not name it

    bool operator==(const FilterConfiguration&) const = default;
};

// Seconds since 1970 as the protocol and the stored file write them: a
// finite number in `strtod` syntax, written back with every digit it has.
std::optional<double> parseSeconds(std::string_view text);
std::string formatSeconds(double seconds);
// A decimal byte count.
std::optional<size_t> parseByteCount(std::string_view text);

} // namespace qvfilter
