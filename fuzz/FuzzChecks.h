// What every answer of a reader must satisfy, whatever the input.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qvfilter::fuzz {

inline void checkHost(const std::string& host)
{
    if (host.find('.') == std::string::npos)
        std::abort();
    for (char c : host) {
        if (c >= 'A' && c <= 'Z')
            std::abort();
    }
}

inline void checkHost(const std::optional<std::string>& host)
{
    if (host)
        checkHost(*host);
}

} // namespace qvfilter::fuzz
