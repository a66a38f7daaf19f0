#include "HostNameReaders.h"

#include "ByteReading.h"

#include <algorithm>

namespace qvfilter {

namespace {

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
    if (startsLikeHttp2Preface(bytes))
        return http2Authority(bytes);
    if (bytes.size() > kMaxHttpHeadBytes)
        bytes = bytes.first(kMaxHttpHeadBytes);
    const bool capped = bytes.size() == kMaxHttpHeadBytes;
    // Empty lines ahead of the request line are ignored, as servers do.
    size_t start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    if (start == bytes.size())
        return start == 0 || capped ? SniffResult::notHTTP() : SniffResult::needMore();
    // A request starts with its method, a token, and a space.
    size_t method = start;
    while (method < bytes.size() && isTokenCharacter(bytes[method]))
        ++method;
    if (method == bytes.size())
        return method > start && !capped ? SniffResult::needMore() : SniffResult::notHTTP();
    if (method == start || bytes[method] != ' ')
        return SniffResult::notHTTP();

    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t lineEnd = all.find('\n', method);
    if (lineEnd == std::string_view::npos)
        return capped ? SniffResult::notHTTP() : SniffResult::needMore();

    // An absolute-form target carries the host, and a server takes it from
    // there rather than from Host.
    std::string_view target = all.substr(method + 1, lineEnd - method - 1);
    target = target.substr(0, target.find(' '));
    for (std::string_view scheme : { std::string_view("http://"), std::string_view("https://") }) {
        if (!detail::startsWithLower(target, scheme))
            continue;
        std::string_view authority = target.substr(scheme.size());
        authority = authority.substr(0, authority.find_first_of("/?#\r"));
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        const std::string_view host = authority.substr(0, authority.find(':'));
        const ByteView hostBytes(reinterpret_cast<const uint8_t*>(host.data()), host.size());
        if (host.find('.') != std::string_view::npos && detail::isValidUtf8(hostBytes))
            return SniffResult::found(detail::lowerCopy(host));
        break;
    }

    // Only the request line and the header fields count: a body (an upload,
    // an OCSP request) may be anything. Lines may end in CRLF or a bare LF.
    size_t headEnd = all.find("\n\r\n", lineEnd);
    headEnd = std::min(headEnd, all.find("\n\n", lineEnd));
    const std::string_view text = all.substr(0, headEnd == std::string_view::npos ? all.size() : headEnd + 1);

    // A Host field at the start of a header line; the request line never counts.
    constexpr std::string_view kHostField = "\nhost:";
    if (headEnd == std::string_view::npos && !capped)
        return SniffResult::needMore();
    const size_t field = findLower(text.substr(lineEnd), kHostField);
    if (field == std::string_view::npos)
        return SniffResult::notHTTP();
    std::string_view value = text.substr(lineEnd + field + kHostField.size());
    value = value.substr(0, value.find('\n'));
    // A NUL ends the value as it ends the name for the server's C string.
    value = value.substr(0, value.find_first_of(std::string_view("\r\0", 2)));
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

    const ByteView hostBytes(reinterpret_cast<const uint8_t*>(host.data()), host.size());
    if (host.find('.') == std::string_view::npos || !detail::isValidUtf8(hostBytes))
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
