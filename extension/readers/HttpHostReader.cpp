#include "HostNameReaders.h"

#include "ByteReading.h"

namespace qvfilter {

namespace {

    constexpr size_t kDecideWithoutHeaderEnd = 4096;

    // Finds lowerPattern in text, folding ASCII case of text.
    size_t findLower(std::string_view text, std::string_view lowerPattern)
    {
        if (lowerPattern.empty() || text.size() < lowerPattern.size())
            return std::string_view::npos;
        const size_t last = text.size() - lowerPattern.size();
        for (size_t i = 0; i <= last; ++i) {
            if (detail::asciiLower(text[i]) == lowerPattern[0] && detail::startsWithLower(text.substr(i), lowerPattern))
                return i;
        }
        return std::string_view::npos;
    }

    bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

    // A character of an HTTP token (a method is one: GET, MKCOL, PROPFIND...).
    bool isTokenCharacter(uint8_t c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return true;
        return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    }

} // namespace

SniffResult httpHostHeader(ByteView bytes)
{
    // A request starts with its method, a token, and a space.
    size_t method = 0;
    while (method < bytes.size() && isTokenCharacter(bytes[method]))
        ++method;
    if (method == bytes.size())
        return method > 0 && bytes.size() < kDecideWithoutHeaderEnd ? SniffResult::needMore() : SniffResult::notHTTP();
    if (method == 0 || bytes[method] != ' ')
        return SniffResult::notHTTP();

    // Only the request line and the header fields count: a body (an upload,
    // an OCSP request) may be anything.
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t blankLine = all.find("\r\n\r\n");
    if (blankLine == std::string_view::npos && bytes.size() < kDecideWithoutHeaderEnd)
        return SniffResult::needMore();
    const size_t headEnd = blankLine == std::string_view::npos ? bytes.size() : blankLine + 2;
    if (!detail::isValidUtf8(bytes.first(headEnd)))
        return SniffResult::notHTTP();
    const std::string_view text = all.substr(0, headEnd);

    // A Host field at the start of a header line; the request line never counts.
    constexpr std::string_view kHostField = "\r\nhost:";
    const size_t field = findLower(text, kHostField);
    if (field == std::string_view::npos)
        return SniffResult::notHTTP();

    std::string_view value = text.substr(field + kHostField.size());
    // A NUL ends the value as it ends the name for the server's C string.
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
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
            if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
                return false;
            i += length;
        }
        return true;
    }

} // namespace detail

} // namespace qvfilter
