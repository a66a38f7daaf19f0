#include "HostNameReaders.h"

#include "ByteReading.h"

#include <array>

namespace qvfilter {

namespace {

constexpr size_t kDecideWithoutHeaderEnd = 4096;

constexpr std::array<std::string_view, 8> kMethodPrefixes = {
    "get ", "post ", "head ", "put ", "delete ", "options ", "patch ", "connect ",
};

// Finds lowerPattern in text, folding ASCII case of text.
size_t findLower(std::string_view text, std::string_view lowerPattern)
{
    if (lowerPattern.empty() || text.size() < lowerPattern.size())
        return std::string_view::npos;
    const size_t last = text.size() - lowerPattern.size();
    for (size_t i = 0; i <= last; ++i) {
        if (detail::asciiLower(text[i]) == lowerPattern[0]
            && detail::startsWithLower(text.substr(i), lowerPattern))
            return i;
    }
    return std::string_view::npos;
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

SniffResult httpHostHeader(ByteView bytes)
{
    if (!detail::isValidUtf8(bytes))
        return SniffResult::notHTTP();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    bool isRequest = false;
    for (std::string_view prefix : kMethodPrefixes) {
        if (detail::startsWithLower(text, prefix)) {
            isRequest = true;
            break;
        }
    }
    if (!isRequest)
        return SniffResult::notHTTP();

    if (text.find("\r\n\r\n") == std::string_view::npos && bytes.size() < kDecideWithoutHeaderEnd)
        return SniffResult::needMore();

    // A Host field at the start of a header line; the request line never counts.
    constexpr std::string_view kHostField = "\r\nhost:";
    const size_t field = findLower(text, kHostField);
    if (field == std::string_view::npos)
        return SniffResult::notHTTP();

    std::string_view value = text.substr(field + kHostField.size());
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && isSpaceOrTab(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpaceOrTab(value.back()))
        value.remove_suffix(1);

    // First non-empty piece between colons: cuts a port off (and leaves a
    // bracketed IPv6 literal without a ".", so it is not taken as a name).
    std::string_view host;
    while (!value.empty()) {
        const size_t colon = value.find(':');
        const std::string_view piece = value.substr(0, colon);
        if (!piece.empty()) {
            host = piece;
            break;
        }
        if (colon == std::string_view::npos)
            break;
        value.remove_prefix(colon + 1);
    }

    if (host.find('.') == std::string_view::npos)
        return SniffResult::notHTTP();
    return SniffResult::found(detail::lowerCopy(host));
}

std::string toString(const SniffResult& result)
{
    switch (result.kind) {
    case SniffResult::Kind::found:
        return "found(" + result.host + ")";
    case SniffResult::Kind::needMore:
        return "needMore";
    case SniffResult::Kind::noHost:
        return "noHost";
    case SniffResult::Kind::notHTTP:
        return "notHTTP";
    }
    return "unknown";
}

namespace detail {

bool isValidUtf8(ByteView bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t codePoint = 0;
        uint32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            codePoint = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            codePoint = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            codePoint = b & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (c & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace detail

} // namespace qvfilter
