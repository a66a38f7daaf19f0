// Host names as the filter compares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvfilter {

// Trimmed and lower-cased, one trailing "." removed; no host for an empty
// text, a text with ":" (IPv6 literal or host:port) or an IPv4 literal.
std::optional<std::string> normalizeHost(std::optional<std::string_view> text);

// True for anything with ":" and for canonical dotted-quad IPv4 text
// (10.0.0.1 is a literal; 010.0.0.1, 1.2.3 and 1.2.3.256 are names).
bool isIPLiteral(std::string_view host);

} // namespace qvfilter
