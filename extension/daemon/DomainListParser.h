// Reading the domain lists the application hands over (the domain file and
// the configuration's "domains" entry). The reader is deliberately lenient:
// any line breaks, surrounding white space, upper case, "#" comment lines;
// lines without a "." are dropped. Nothing else is validated.
#pragma once

#include "DomainSet.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvfilter {

// Calls `keep` once for every kept line, lower-cased and trimmed, in file
// order (duplicates included). `text` must be valid UTF-8.
void forEachListedDomain(std::string_view text, const std::function<void(std::string_view)>& keep);

// Adds what forEachListedDomain keeps to `builder`.
void addListedDomains(std::string_view text, DomainSet::Builder& builder);

// The kept lines as a sorted list without duplicates.
std::vector<std::string> parseDomainList(std::string_view text);

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// Unicode lower-casing of a UTF-8 text (one code point to one code point;
// invalid sequences are copied unchanged).
std::string lowercaseUtf8(std::string_view text);

// Trims white space and line breaks (Unicode's white-space set) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace qvfilter
